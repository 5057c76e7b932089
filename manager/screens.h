// The pieces every screen of the manager is built from: clear, banner, lines,
// the standard screen, the menu prompt, the key wait, the beep, a finding told.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "manager/manager_state.h"
#include "manager/screen_lines.h"
#include "manager/services.h"

namespace hv {

void clear_screen(Services& s);                       // ESC [ 2 J: the video mode set again
void beep(Services& s);                               // BEL
void new_line(Services& s);                           // LF CR
void write_line(Services& s, std::string_view text);  // the text, then LF CR
void banner(Services& s);
void entered_line(Services& s, const Manager& m);  // the Entered line and LF CR

// Clear screen, banner, then the menu body.
void standard_screen(Services& s, const MenuBody& body);
// The menu body alone (for a menu drawn below a banner already shown).
void menu_body(Services& s, const MenuBody& body);

// A blank line, "Press any key..." and the key wait. False when the keys ended there.
bool press_any_key(Services& s);
// A finding shown before the screen is cleared again: a beep on a line of its own, the
// lines, then press_any_key so that the user reads them. Ending::broken when the keys
// ended at the key wait, else nullopt (the flow goes on).
std::optional<Ending> tell(Services& s, const std::vector<std::string>& lines);

// Reads one key and gives the item it picks (1..items), or 0 to redraw; nullopt
// when the keys ended (the flow then returns Ending::broken).
std::optional<int> menu_prompt(Services& s, int items);

// One item of a menu: the text of its line and the step it leads to, which gives
// where the menu's flow goes next (`Result`). A menu is the table of its items in
// order, numbered from 1, and the prompt takes its count from the table: one more
// item is one more line of it.
template <typename Result>
struct MenuItem {
  std::string text;
  std::function<Result()> step;
};
template <typename Result>
using Menu = std::vector<MenuItem<Result>>;

// The texts of the items, in order (for MenuBody::items).
template <typename Result>
std::vector<std::string> item_texts(const Menu<Result>& menu) {
  std::vector<std::string> texts;
  for (const MenuItem<Result>& item : menu) texts.push_back(item.text);
  return texts;
}

// The item lines of a menu that is drawn line by line: " 1 TEXT" for each item.
template <typename Result>
void item_lines(Services& s, const Menu<Result>& menu) {
  for (size_t i = 0; i < menu.size(); ++i) {
    write_line(s, menu_item(static_cast<int>(i + 1), menu[i].text));
  }
}

// The menu prompt over `menu`: one key read, and the step of the item it picks taken.
// A key that picks no item gives `redraw`; keys that ended give `broken`.
template <typename Result>
Result choose(Services& s, const Menu<Result>& menu, std::type_identity_t<Result> redraw,
              std::type_identity_t<Result> broken) {
  const std::optional<int> item = menu_prompt(s, static_cast<int>(menu.size()));
  if (!item) return broken;
  if (*item == 0) return redraw;
  return menu[*item - 1].step();
}

}  // namespace hv
