#include "manager/floppy_disk.h"

#include "manager/screens.h"

namespace hv {

void choose_drive(Manager& m, Services& s, char letter) {
  m.drive = std::string(1, letter == 'b' || letter == 'B' ? 'B' : 'A') + ":";
  s.change_drive(m.drive == "A:" ? "a:" : "b:");
}

std::string floppy_file(const Manager& m, std::string_view extension) {
  return m.drive + "\\" + m.name() + std::string(extension);
}

bool disk_prompt(Services& s, std::string_view message) {
  clear_screen(s);
  write_line(s, message);
  write_line(s, bel);
  write_line(s, "Press any key when ready...");
  return s.key_wait();
}

std::string disk_zipfile(const Manager& m) {
  return floppy_file(m, ".zip");
}

std::string disk_zipfile_text(const Manager& m) {
  return m.drive + "\\" + m.name() + ".ZIP";
}

bool has_disk_zipfile(const Manager& m, Services& s) {
  return s.exists(disk_zipfile(m));
}

void read_floppy_first(const Manager& m, Services& s) {
  s.exists(floppy_file(m, ".*"));
}

std::string copy_cause_text(const Manager& m, CopyOutcome outcome, const std::string& to) {
  switch (outcome) {
    case CopyOutcome::not_ready:
      return m.drive + " is not ready (no disk in the drive)";
    case CopyOutcome::disk_full:
      return to + " is full";
    case CopyOutcome::write_protected:
      return to + " is write-protected";
    default:
      return "";
  }
}

}  // namespace hv
