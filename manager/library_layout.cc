#include "manager/library_layout.h"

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

std::string directory_text(const Manager& m) {
  return "C:\\" + m.name();
}

std::string library_zipfile_text(const Manager& m) {
  return "C:\\HV\\" + m.name() + ".ZIP";
}

bool target_probe(const Manager& m, Services& s) {
  for (const char* extension : {".tgt", ".bat", ".com", ".exe"}) {
    if (s.exists(name_file(m, extension))) return true;
  }
  return false;
}

bool directory_has_files(const Manager& m, Services& s) {
  return s.exists(name_directory(m) + "\\*.*");
}

bool has_no_command_word(const Manager& m, Services& s) {
  return s.exists(name_file(m, ".tgt"));
}

}  // namespace hv
