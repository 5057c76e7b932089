// The pieces every screen of the manager is built from: clear, banner, lines,
// the standard screen, the menu prompt, the key wait, the beep, a finding told.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager_state.h"
#include "screen_lines.h"
#include "services.h"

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

}  // namespace hv
