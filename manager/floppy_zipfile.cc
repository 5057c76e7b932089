#include "manager/floppy_zipfile.h"

#include <optional>
#include <string>
#include <vector>

#include "manager/disk_set_screens.h"
#include "manager/floppy.h"
#include "manager/floppy_disk.h"
#include "manager/library_layout.h"
#include "manager/restore_flow.h"
#include "manager/screens.h"
#include "manager/steps.h"

namespace hv {
namespace {

// The floppy's zipfile as PKZIP and PKUNZIP are given it: without its extension.
std::string disk_zipfile_argument(const Manager& m) {
  return floppy_file(m, "");
}

// Unzips the floppy's zipfile into C:\NAME, and only there. Drive C: is current.
UnzipOutcome unzip_from_floppy(const Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Unzipping...");
  return unzip_step(m, s, disk_zipfile_argument(m));
}

std::string left_out_line(const Manager& m) {
  return disk_zipfile_text(m) + " holds files outside " + directory_text(m) +
         ": they were left out";
}

// After the unzip: nothing is run or zipped back over the floppy's zipfile when
// PKUNZIP failed or brought no C:\NAME back; entries left out are told before the
// application takes the screen.
std::optional<Ending> check_unzipped(Manager& m, Services& s, const UnzipOutcome& outcome,
                                     bool to_run) {
  if (outcome.word != 0 || !s.exists(name_directory(m) + "\\nul")) {
    std::vector<std::string> lines = {
        to_run ? "Unzip failed: nothing was run" : "Unzip failed",
        "The zipfile " + disk_zipfile_text(m) + " was kept as it was"};
    if (directory_has_files(m, s)) {
      lines.push_back("The directory " + directory_text(m) + " may be incomplete");
    }
    if (outcome.left_out) lines.push_back(left_out_line(m));
    return tell_and_quit(s, lines);
  }
  if (outcome.left_out) {
    if (auto e = tell(s, {left_out_line(m)})) return *e;
  }
  return std::nullopt;
}

// The screen stays: "Remove disk from drive bay", then "Command word: NONE".
Ending floppy_no_command_word_ending(Manager& m, Services& s) {
  new_line(s);
  write_line(s, "Remove disk from drive bay");
  return no_command_word_ending(m, s);
}

// RUN on C: (keep_directory false) and NOZIP after running (true).
Ending run_on_c(Manager& m, Services& s, bool keep_directory) {
  if (auto e = check_unzipped(m, s, unzip_from_floppy(m, s), true)) return *e;
  s.change_directory(name_directory(m));
  if (has_no_command_word(m, s)) return floppy_no_command_word_ending(m, s);
  run_step(m, s);
  clear_screen(s);
  const char* options = "-uexrP";
  if (!keep_directory) {
    s.change_directory("\\hv");
    options = "-uexmrP";
  }
  write_line(s, "Updating...");
  uint16_t word;
  {
    Redirect to_nul(s, "nul");
    word = s.run_program(
        "pkzip", argument_text({options, disk_zipfile_argument(m), name_directory(m) + "\\*.*"}));
  }
  if (word != 0)
    return tell_and_quit(s, {zip_failed_line(word, disk_zipfile_text(m), directory_text(m))});
  return disk_quit_screen(s);
}

Ending unzip_to_c(Manager& m, Services& s) {
  if (auto e = check_unzipped(m, s, unzip_from_floppy(m, s), false)) return *e;
  return disk_quit_screen(s);
}

Ending copy_to_library(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Copying...");
  CopyOutcome outcome;
  {
    Redirect to_nul(s, "nul");
    outcome = s.copy_files(disk_zipfile(m), "c:\\hv");
  }
  if (outcome != CopyOutcome::complete) {
    const std::string cause = copy_cause_text(m, outcome, "C:");
    return tell_and_quit(
        s, {"The copy to C:\\HV did not complete: " + (cause.empty() ? "" : cause + "; ") +
            disk_zipfile_text(m) + " stays on the disk"});
  }
  return disk_quit_screen(s);
}

Ending disk_refresh(Manager& m, Services& s) {
  const Menu<std::optional<Ending>> menu = {
      {"RUN on C:", [&] { return run_on_c(m, s, false); }},
      {"NOZIP after running", [&] { return run_on_c(m, s, true); }},
      {"UNZIP to C:", [&] { return unzip_to_c(m, s); }},
      {"COPY zipfile to C:\\HV", [&] { return copy_to_library(m, s); }},
      // The listing file "#" lies in C:'s current directory; then the menu again.
      {"VIEW zipfile", [&] { return view_step(m, s, disk_zipfile_argument(m)); }},
      {"QUIT", [&] { return disk_quit_screen(s); }},
  };
  while (true) {
    read_floppy_first(m, s);
    clear_screen(s);
    banner(s);
    if (s.exists(floppy_file(m, ".1"))) {
      const SetFlowEnd end = splitfile_menu(m, s);
      return end.to_floppy_menus ? floppy_menus(m, s) : end.ending;
    }
    m.floppy_zip_size = s.size_sum(disk_zipfile(m));
    s.change_drive("c:");
    MenuBody body;
    body.information = {information_line(m.floppy_free, " bytes free on " + m.drive),
                        information_line(m.free_c, " bytes free on C:"),
                        information_line(m.floppy_zip_size,
                                         " bytes to COPY, or X 2 (approximate) to RUN or UNZIP")};
    body.entered = entered_line(m.parameters);
    body.headlines = {" Zipfile exists in " + m.drive + "\\"};
    body.items = item_texts(menu);
    menu_body(s, body);
    if (const auto next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

}  // namespace

Ending floppy_zipfile_search(Manager& m, Services& s, char letter) {
  choose_drive(m, s, letter);
  if (!disk_prompt(
          s, "Disk containing " + m.name() + ".zip or " + m.name() + ".1 must be in " + m.drive)) {
    return Ending::broken;
  }
  clear_screen(s);
  m.floppy_free = s.free_space(m.drive);
  if (s.exists(floppy_file(m, ".1")) || has_disk_zipfile(m, s)) return disk_refresh(m, s);
  return disk_not_found_screen(m, s);
}

}  // namespace hv
