#include "screens.h"

#include <string>

#include "dos.h"
#include "services.h"

namespace hv {

void clear_screen() {
  write_text("\x1b[2J");
}

void beep() {
  write_text(bel);
}

void new_line() {
  write_text(line_end);
}

void write_line(std::string_view text) {
  write_text(std::string(text) + std::string(line_end));
}

void banner() {
  for (const std::string& line : banner_lines()) write_line(line);
}

void entered_line(const Manager& m) {
  write_line(hv::entered_line(m.parameters));
}

void menu_body(const MenuBody& body) {
  for (const std::string& line : menu_body_lines(body)) write_line(line);
}

void standard_screen(const MenuBody& body) {
  clear_screen();
  banner();
  menu_body(body);
}

int menu_prompt(int items) {
  return dispatch_key(read_key(), items);
}

void key_wait() {
  uint16_t word;
  {
    RedirectOutput to_nul("nul");
    word = run_command("pause");
  }
  // Ctrl-C at the pause ends the manager as it would at a key read of its own: the
  // one key ended both, so the manager ends by Ctrl-C too, without the exit sequence.
  // The pause has already shown its "^C"; the manager does not show a second one.
  if ((word >> 8) == 1) {
    dos::exit(0, dos::Termination::ctrl_c);
  }
}

}  // namespace hv
