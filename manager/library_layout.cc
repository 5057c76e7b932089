#include "library_layout.h"

#include "drive_c.h"
#include "entry.h"
#include "screens.h"
#include "services.h"

namespace hv {

std::string name_directory(const Manager& m) {
  return "\\" + m.name();
}

std::string name_file(const Manager& m, const char* extension) {
  return name_directory(m) + "\\" + m.name() + extension;
}

std::string library_zipfile(const Manager& m) {
  return "\\HV\\" + m.name() + ".zip";
}

bool target_probe(const Manager& m) {
  for (const char* extension : {".tgt", ".bat", ".com", ".exe"}) {
    if (exists(name_file(m, extension))) return true;
  }
  return false;
}

bool has_no_command_word(const Manager& m) {
  return exists(name_file(m, ".tgt"));
}

void declare_command_word(Manager& m) {
  const std::string& word = m.parameter(2);
  if (word == "none" || word == "NONE") {
    append_line(name_file(m, ".tgt"), word);
  } else {
    const std::string bat = name_file(m, ".bat");
    append_line(bat, "@echo off");
    append_line(bat, word);
  }
  change_directory("\\HV");
  show_directory_menu(m);
}

void no_target_screen(Manager& m) {
  clear_screen();
  banner();
  write_line(information_line(m.free_c, " bytes free on C:"));
  write_line(" 18 bytes or less to create target file");
  new_line();
  entered_line(m);
  new_line();
  beep();
  beep();
  write_line(" Directory exists, but WORD that runs the program or NONE not found");
  new_line();
  write_line(" Using any case, substitute the WORD that runs the program for WORD and enter:");
  new_line();
  const std::string indent(33, ' ');
  write_line(indent + "HV " + m.name() + " = WORD");
  new_line();
  write_line(" If no word to run the program exists, e.g., a directory of data files, or");
  write_line(" if multiple applications exist, e.g., a directory of utilities, enter:");
  new_line();
  write_line(indent + "HV " + m.name() + " = NONE");
  exit_sequence(m);
}

}  // namespace hv
