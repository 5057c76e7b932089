#include "manager/entry.h"

#include "manager/drive_c.h"
#include "manager/library_layout.h"
#include "manager/name_rules.h"
#include "manager/screens.h"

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
  // From here on the run works on NAME's application, until the exit sequence has
  // removed or left its directory: two HVs at once on one application would both
  // unzip into C:\NAME, and the zip of the one would remove what the other runs from.
  if (const Hold hold = s.hold_application(dos_directory_name(name)); hold != Hold::held) {
    m.refused_hold = true;
    return in_use_screen(m, s, hold);
  }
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

Ending in_use_screen(Manager& m, Services& s, Hold hold) {
  clear_screen(s);
  banner(s);
  new_line(s);
  entered_line(s, m);
  new_line(s);
  if (hold == Hold::in_use) {
    write_line(s, " Another session is using " + m.name() + " (" + directory_text(m) + ", " +
                      library_zipfile_text(m) + ")");
    write_line(s, " Run HV " + m.name() + " again once that session has ended");
  } else {
    write_line(s, " " + m.name() + " cannot be held against other sessions: the machine folder");
    write_line(s, " takes no lock, so nothing was done");
  }
  beep(s);
  beep(s);
  if (!press_any_key(s)) return Ending::broken;
  return Ending::finished;
}

void exit_sequence(const Manager& m, Services& s) {
  s.change_drive("C:");
  s.change_directory("\\");
  // NAME is another HV's: its directory may be empty for a moment (unzipped into
  // next), and removing it or moving into it would spoil that HV's work.
  if (m.refused_hold) return;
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
