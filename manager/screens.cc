#include "manager/screens.h"

#include <string>

namespace hv {

void clear_screen(Services& s) {
  s.write_text("\x1b[2J");
}

void beep(Services& s) {
  s.write_text(bel);
}

void new_line(Services& s) {
  s.write_text(line_end);
}

void write_line(Services& s, std::string_view text) {
  s.write_text(std::string(text) + std::string(line_end));
}

void banner(Services& s) {
  for (const std::string& line : banner_lines()) write_line(s, line);
}

void entered_line(Services& s, const Manager& m) {
  write_line(s, hv::entered_line(m.parameters));
}

void menu_body(Services& s, const MenuBody& body) {
  for (const std::string& line : menu_body_lines(body)) write_line(s, line);
}

void standard_screen(Services& s, const MenuBody& body) {
  clear_screen(s);
  banner(s);
  menu_body(s, body);
}

bool press_any_key(Services& s) {
  new_line(s);
  write_line(s, "Press any key...");
  return s.key_wait();
}

std::optional<Ending> tell(Services& s, const std::vector<std::string>& lines) {
  beep(s);
  new_line(s);
  for (const std::string& line : lines) write_line(s, line);
  if (!press_any_key(s)) return Ending::broken;
  return std::nullopt;
}

std::optional<int> menu_prompt(Services& s, int items) {
  const std::optional<KeyCode> key = s.read_key();
  if (!key) return std::nullopt;
  return dispatch_key(*key, items);
}

}  // namespace hv
