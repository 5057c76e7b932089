#include "manager/drive_c.h"

#include <string>
#include <vector>

#include "manager/floppy.h"
#include "manager/floppy_zipfile.h"
#include "manager/library_layout.h"
#include "manager/screens.h"
#include "manager/splitfile_set.h"
#include "manager/steps.h"

namespace hv {
namespace {

// The screen lines for a zipfile that holds entries outside C:\NAME: the unzip step
// writes only C:\NAME, so they were not written.
std::vector<std::string> left_out_lines(const Manager& m) {
  return {library_zipfile_text(m) + " holds files outside " + directory_text(m) +
              ": they were left out",
          // A zipfile made elsewhere holds its files at its top: ADOPT puts them under
          // NAME\.
          "ADOPT " + library_zipfile_text(m) + " at the prompt puts all of its files under " +
              directory_text(m)};
}

// PKUNZIP's exit code word says whether C:\NAME came back whole. After a failure
// (a damaged zipfile, a full disk, nothing stored in NAME\) nothing is run and
// nothing zipped back: running a half-restored application and moving it into the
// zipfile could replace good entries with files the application made anew. The
// zipfile stays as it was.
Ending unzip_failed_ending(Manager& m, Services& s, const UnzipOutcome& outcome) {
  beep(s);
  new_line(s);
  write_line(s, "Unzip failed: nothing was run and the zipfile " + library_zipfile_text(m) +
                    " was kept as it was");
  // A zipfile damaged in one entry leaves the others unzipped: the exit sequence then
  // leaves the user in that directory, and the next HV NAME offers to zip or run it.
  if (s.exists(name_directory(m) + "\\*.*")) {
    write_line(s, "The directory " + directory_text(m) + " may be incomplete");
  }
  if (outcome.left_out) {
    for (const std::string& line : left_out_lines(m)) write_line(s, line);
  }
  return Ending::finished;
}

// PKZIP's messages go to NUL in these zips, so a zip that failed (a full disk, a
// read-only zipfile) would pass for done. PKZIP removes no file it has not stored, so
// the directory is whole: say so and end there, without the delete question.
std::optional<Ending> check_zipped(Manager& m, Services& s, uint16_t word) {
  if (word == 0) return std::nullopt;
  beep(s);
  new_line(s);
  if (s.exists(name_directory(m) + "\\nul")) {
    write_line(s, zip_failed_line(word, library_zipfile_text(m), directory_text(m)));
  } else {
    write_line(s, "Zip failed: " + library_zipfile_text(m) + " was not updated");
  }
  return Ending::finished;
}

std::optional<Ending> unzipping(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Unzipping...");
  const UnzipOutcome outcome = unzip_step(m, s, m.name());
  // A zipfile with nothing in NAME\ (a 0-byte one, one of another directory) brings
  // no C:\NAME back, whatever PKUNZIP says: there is nothing to run or zip back.
  if (outcome.word != 0 || !s.exists(name_directory(m) + "\\nul")) {
    return unzip_failed_ending(m, s, outcome);
  }
  if (outcome.left_out) {
    // The application's own files are back; the user reads why the rest is not
    // before the application takes the screen.
    if (auto ending = tell(s, left_out_lines(m))) return *ending;
  }
  return std::nullopt;
}

// RUN (rezip moves the files back) and NOZIP (rezip keeps them).
Ending run_from_zipfile(Manager& m, Services& s, bool keep_directory) {
  if (auto ending = unzipping(m, s)) return *ending;
  s.change_directory(name_directory(m));
  if (has_no_command_word(m, s)) return no_command_word_ending(m, s);
  run_step(m, s);
  clear_screen(s);
  s.change_directory("\\HV");
  if (keep_directory) {
    write_line(s, "Updating...");
    if (auto ending = check_zipped(m, s, zip_step_keeping(m, s))) return *ending;
    s.change_directory(name_directory(m));
    return delete_question(m, s);
  }
  clear_screen(s);
  write_line(s, "Updating...");
  if (auto ending = check_zipped(m, s, zip_step(m, s, ZipOutput::nul))) return *ending;
  return Ending::finished;
}

Ending zip_and_end(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Updating...");
  if (auto ending = check_zipped(m, s, zip_step(m, s, ZipOutput::nul))) return *ending;
  return Ending::finished;
}

// The first zip shows PKZIP's own progress.
Ending first_zip(Manager& m, Services& s) {
  clear_screen(s);
  zip_step(m, s, ZipOutput::screen);
  return Ending::finished;
}

// UNZIP zipfile: C:\NAME back, then the delete question.
Ending unzip_zipfile(Manager& m, Services& s) {
  if (auto ending = unzipping(m, s)) return *ending;
  return delete_question(m, s);
}

// RUN then ZIP: only zips when there is no command word.
Ending run_then_zip(Manager& m, Services& s) {
  clear_screen(s);
  s.change_directory(name_directory(m));
  if (!has_no_command_word(m, s)) run_step(m, s);
  s.change_directory("\\HV");
  return zip_and_end(m, s);
}

// Where a step of the drive C: menus leads: the end of the run, or nullopt for the
// same menu drawn again.
using Step = std::optional<Ending>;

}  // namespace

// ---------------------------------------------------------------- menus

Ending show_not_found_menu(Manager& m, Services& s) {
  const Menu<Step> menu = {
      {"DRIVE A", [&] { return floppy_zipfile_search(m, s, 'A'); }},
      {"DRIVE B", [&] { return floppy_zipfile_search(m, s, 'B'); }},
      {"QUIT", [] { return Ending::finished; }},
  };
  MenuBody body;
  body.entered = hv::entered_line(m.parameters);
  body.headlines = {" Directory not found", " Zipfile not found in C:\\HV"};
  // A SPLIT/MOVE stopped before its end leaves the application in its splitfiles.
  const std::vector<Splitfile> set =
      splitfiles_of(s.list_files("C:\\HV\\" + m.name() + ".*"), m.name());
  if (!set.empty()) {
    body.headlines.push_back((set.size() == 1 ? " Splitfile " : " Splitfiles ") +
                             splitfile_range(m.name(), set.front().number, set.back().number) +
                             " found in C:\\HV:");
    body.headlines.push_back(" " + join_command(m.name()) + " there joins them into the zipfile");
  }
  body.after_headlines = "\a\a";
  body.items = item_texts(menu);
  body.prompt = " Press a number";
  while (true) {
    standard_screen(s, body);
    if (const Step next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

Ending show_directory_menu(Manager& m, Services& s) {
  const Menu<Step> menu = {
      {"ZIP", [&] { return first_zip(m, s); }},
      {"DRIVE A", [&] { return drive_selection(m, s, 'A'); }},
      {"DRIVE B", [&] { return drive_selection(m, s, 'B'); }},
      {"QUIT", [] { return Ending::finished; }},
  };
  while (true) {
    clear_screen(s);
    m.dir_size = s.size_sum(name_directory(m) + "\\*.*");
    banner(s);
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.dir_size, " bytes or less to ZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Directory exists"};
    body.items = item_texts(menu);
    menu_body(s, body);
    if (const Step next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

Ending show_zipfile_menu(Manager& m, Services& s) {
  const Menu<Step> menu = {
      {"RUN", [&] { return run_from_zipfile(m, s, false); }},
      {"NOZIP after running", [&] { return run_from_zipfile(m, s, true); }},
      {"UNZIP zipfile", [&] { return unzip_zipfile(m, s); }},
      {"VIEW zipfile", [&] { return view_step(m, s, m.name()); }},  // then the menu again
      {"DRIVE A", [&] { return drive_selection(m, s, 'A'); }},
      {"DRIVE B", [&] { return drive_selection(m, s, 'B'); }},
      {"QUIT", [] { return Ending::finished; }},
  };
  while (true) {
    clear_screen(s);
    banner(s);
    m.zip_size = s.size_sum(library_zipfile(m));
    if (target_probe(m, s)) return show_directory_and_zipfile_menu(m, s);
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.zip_size, " X 2 bytes (approximate) to RUN or UNZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Zipfile exists in C:\\HV"};
    body.items = item_texts(menu);
    menu_body(s, body);
    if (const Step next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

// Entered below the banner that the zipfile menu entry drew; its own redraw draws
// them anew. zip_size stays as the entry took it.
Ending show_directory_and_zipfile_menu(Manager& m, Services& s) {
  const Menu<Step> menu = {
      {"ZIP", [&] { return zip_and_end(m, s); }},
      {"RUN then ZIP (only zips if no command word)", [&] { return run_then_zip(m, s); }},
      {"DELETE zipfile", [&] { return delete_step(m, s); }},
      {"DRIVE A", [&] { return drive_selection(m, s, 'A'); }},
      {"DRIVE B", [&] { return drive_selection(m, s, 'B'); }},
      {"QUIT", [] { return Ending::finished; }},
  };
  bool top_drawn = true;
  while (true) {
    if (!top_drawn) {
      clear_screen(s);
      banner(s);
    }
    top_drawn = false;
    m.dir_size = s.size_sum(name_directory(m) + "\\*.*");
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.zip_size, " bytes minimum to ZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Directory exists", " Zipfile exists in C:\\HV"};
    body.items = item_texts(menu);
    menu_body(s, body);
    if (const Step next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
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

Ending delete_question(Manager& m, Services& s) {
  const Menu<Step> menu = {
      {"YES", [&] { return delete_step(m, s); }},
      {"NO", [] { return Ending::finished; }},
  };
  while (true) {
    clear_screen(s);
    write_line(s, "Directory exists...delete zipfile in C:\\HV?");
    new_line(s);
    // The items stand at the left edge here: "1 YES".
    for (size_t i = 0; i < menu.size(); ++i) {
      write_line(s, std::to_string(i + 1) + " " + menu[i].text);
    }
    new_line(s);
    write_line(s, "Press a number...");
    if (const Step next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

}  // namespace hv
