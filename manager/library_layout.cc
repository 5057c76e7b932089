#include "library_layout.h"

#include "drive_c.h"
#include "screens.h"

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

bool target_probe(const Manager& m, Services& s) {
  for (const char* extension : {".tgt", ".bat", ".com", ".exe"}) {
    if (s.exists(name_file(m, extension))) return true;
  }
  return false;
}

bool has_no_command_word(const Manager& m, Services& s) {
  return s.exists(name_file(m, ".tgt"));
}

Ending declare_command_word(Manager& m, Services& s) {
  const std::string& word = m.parameter(2);
  if (word == "none" || word == "NONE") {
    s.append_line(name_file(m, ".tgt"), word);
  } else {
    const std::string bat = name_file(m, ".bat");
    s.append_line(bat, "@echo off");
    s.append_line(bat, word);
  }
  s.change_directory("\\HV");
  return show_directory_menu(m, s);
}

Ending no_target_screen(Manager& m, Services& s) {
  clear_screen(s);
  banner(s);
  write_line(s, information_line(m.free_c, " bytes free on C:"));
  write_line(s, " 18 bytes or less to create target file");
  new_line(s);
  entered_line(s, m);
  new_line(s);
  beep(s);
  beep(s);
  write_line(s, " Directory exists, but WORD that runs the program or NONE not found");
  new_line(s);
  write_line(s, " Using any case, substitute the WORD that runs the program for WORD and enter:");
  new_line(s);
  const std::string indent(33, ' ');
  write_line(s, indent + "HV " + m.name() + " = WORD");
  new_line(s);
  write_line(s, " If no word to run the program exists, e.g., a directory of data files, or");
  write_line(s, " if multiple applications exist, e.g., a directory of utilities, enter:");
  new_line(s);
  write_line(s, indent + "HV " + m.name() + " = NONE");
  return Ending::finished;
}

}  // namespace hv
