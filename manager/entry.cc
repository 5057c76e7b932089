#include "entry.h"

#include "drive_c.h"
#include "library_layout.h"
#include "name_rules.h"
#include "screens.h"

namespace hv {
namespace {

void start_up(Manager& m, Services& s) {
  clear_screen(s);
  m.free_c = s.free_space("C:");
  s.change_drive("C:");
}

}  // namespace

Ending run_manager(Manager& m, Services& s) {
  start_up(m, s);
  const std::string& name = m.name();
  if (name.empty()) return help_screen(m, s);
  if (is_reserved_name(name)) return not_valid_screen(m, s);
  // NAME must be one DOS directory name of its own (see is_plain_name); refused like
  // the reserved names, also in the "=" form.
  if (!is_plain_name(name)) return not_valid_screen(m, s);
  if (m.parameter(1) == "=") return declare_command_word(m, s);

  if (target_probe(m, s)) {
    s.change_directory("\\HV");
    if (!s.exists(library_zipfile(m))) return show_directory_menu(m, s);
    return show_zipfile_menu(m, s);
  }
  if (s.exists(library_zipfile(m))) {
    s.change_directory("\\HV");
    return show_zipfile_menu(m, s);
  }
  s.change_directory("\\");
  if (!s.exists(name_directory(m) + "\\*.*")) s.remove_directory(name_directory(m));
  if (!s.exists(name_directory(m) + "\\nul")) return show_not_found_menu(m, s);
  return no_target_screen(m, s);
}

Ending help_screen(Manager&, Services& s) {
  clear_screen(s);
  banner(s);
  new_line(s);
  write_line(s, " Usage: HV DIRNAME...zips to or runs from C:\\HV");
  write_line(s, "        HV...........displays this help screen");
  new_line(s);
  write_line(s, " Type commands in any case from any directory.");
  write_line(s, " DIRNAME is the directory or zipfile name (no path or file extension).");
  write_line(s, " Enter HVINFO for complete information.");
  new_line(s);
  write_line(s, " Example: HV MY......zips C:\\MY\\*.* to or runs from C:\\HV\\MY.ZIP");
  return Ending::finished;
}

Ending not_valid_screen(Manager& m, Services& s) {
  clear_screen(s);
  banner(s);
  new_line(s);
  entered_line(s, m);
  new_line(s);
  write_line(s, " Directory not valid");
  beep(s);
  beep(s);
  return Ending::finished;
}

void exit_sequence(const Manager& m, Services& s) {
  s.change_drive("C:");
  s.change_directory("\\");
  // A refused name that is no plain DOS name names no directory of its own: the user
  // stays at the root (with "*", the zipfile test would otherwise match any zipfile).
  if (is_plain_name(m.name())) {
    const std::string directory = name_directory(m);
    const bool holds_file = s.exists(directory + "\\*.*");
    if (!holds_file) s.remove_directory(directory);
    if (holds_file) {
      s.change_directory(directory);
    } else if (s.exists(library_zipfile(m))) {
      s.change_directory("\\HV");
    }
  }
}

}  // namespace hv
