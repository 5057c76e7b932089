#include "manager/disk_set_screens.h"

#include "manager/screens.h"

namespace hv {

Ending disk_quit_screen(Services& s) {
  clear_screen(s);
  new_line(s);
  write_line(s, "Remove disk from drive bay");
  beep(s);
  return Ending::finished;
}

// A finding told, then the quit screen.
Ending tell_and_quit(Services& s, const std::vector<std::string>& lines) {
  if (auto ending = tell(s, lines)) return *ending;
  return disk_quit_screen(s);
}

Ending disk_not_found_screen(Manager& m, Services& s) {
  banner(s);
  new_line(s);
  entered_line(s, m);
  new_line(s);
  write_line(s, " Zipfile or splitfile not found on disk");
  beep(s);
  beep(s);
  new_line(s);
  write_line(s, " Remove disk from drive bay");
  return Ending::finished;
}

}  // namespace hv
