#include "entry.h"

#include "dos.h"
#include "drive_c.h"
#include "library_layout.h"
#include "name_rules.h"
#include "screens.h"
#include "services.h"

namespace hv {
namespace {

void start_up(Manager& m) {
  start_services();
  set_output_mode(OutputMode::direct);
  clear_screen();
  m.free_c = free_space("C:");
  change_drive("C:");
}

}  // namespace

void run_manager(Manager& m) {
  start_up(m);
  const std::string& name = m.name();
  if (name.empty()) help_screen(m);
  if (is_reserved_name(name)) not_valid_screen(m);
  // A wildcard or a path in NAME would reach beyond C:\NAME (see is_plain_name);
  // refused like the reserved names, also in the "=" form.
  if (!is_plain_name(name)) not_valid_screen(m);
  if (m.parameter(1) == "=") declare_command_word(m);

  if (target_probe(m)) {
    change_directory("\\HV");
    if (!exists(library_zipfile(m))) show_directory_menu(m);
    show_zipfile_menu(m);
  }
  if (exists(library_zipfile(m))) {
    change_directory("\\HV");
    show_zipfile_menu(m);
  }
  change_directory("\\");
  if (!exists(name_directory(m) + "\\*.*")) remove_directory(name_directory(m));
  if (!exists(name_directory(m) + "\\nul")) show_not_found_menu(m);
  no_target_screen(m);
}

void help_screen(Manager& m) {
  clear_screen();
  banner();
  new_line();
  write_line(" Usage: HV DIRNAME...zips to or runs from C:\\HV");
  write_line("        HV...........displays this help screen");
  new_line();
  write_line(" Type commands in any case from any directory.");
  write_line(" DIRNAME is the directory or zipfile name (no path or file extension).");
  write_line(" Enter HVINFO for complete information.");
  new_line();
  write_line(" Example: HV MY......zips C:\\MY\\*.* to or runs from C:\\HV\\MY.ZIP");
  exit_sequence(m);
}

void not_valid_screen(Manager& m) {
  clear_screen();
  banner();
  new_line();
  entered_line(m);
  new_line();
  write_line(" Directory not valid");
  beep();
  beep();
  exit_sequence(m);
}

void exit_sequence(const Manager& m) {
  change_drive("C:");
  change_directory("\\");
  // A refused wildcard or path NAME names no directory of its own: the user stays
  // at the root (with "*", the zipfile test would otherwise match any zipfile).
  if (is_plain_name(m.name())) {
    const std::string directory = name_directory(m);
    const bool holds_file = exists(directory + "\\*.*");
    if (!holds_file) remove_directory(directory);
    if (holds_file) {
      change_directory(directory);
    } else if (exists(library_zipfile(m))) {
      change_directory("\\HV");
    }
  }
  dos::exit(0);
}

}  // namespace hv
