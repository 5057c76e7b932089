#include "drive_c.h"

#include <string>

#include "floppy.h"
#include "library_layout.h"
#include "screens.h"
#include "splitfile_set.h"
#include "zip_listing.h"

namespace hv {
namespace {

// The screen line for a zipfile that holds entries outside C:\NAME: the unzip step
// writes only C:\NAME, so they were not written.
void left_out_line(const Manager& m, Services& s) {
  write_line(s, "C:\\HV\\" + m.name() + ".ZIP holds files outside C:\\" + m.name() +
                    ": they were left out");
  // A zipfile made elsewhere holds its files at its top: ADOPT puts them under NAME\.
  write_line(s, "ADOPT C:\\HV\\" + m.name() +
                    ".ZIP at the prompt puts all of its files under C:\\" + m.name());
}

// PKUNZIP's exit code word says whether C:\NAME came back whole. After a failure
// (a damaged zipfile, a full disk, nothing stored in NAME\) nothing is run and
// nothing zipped back: running a half-restored application and moving it into the
// zipfile could replace good entries with files the application made anew. The
// zipfile stays as it was.
Ending unzip_failed_ending(Manager& m, Services& s, const UnzipOutcome& outcome) {
  beep(s);
  new_line(s);
  write_line(s, "Unzip failed: nothing was run and the zipfile C:\\HV\\" + m.name() +
                    ".ZIP was kept as it was");
  // A zipfile damaged in one entry leaves the others unzipped: the exit sequence then
  // leaves the user in that directory, and the next HV NAME offers to zip or run it.
  if (s.exists(name_directory(m) + "\\*.*")) {
    write_line(s, "The directory C:\\" + m.name() + " may be incomplete");
  }
  if (outcome.left_out) left_out_line(m, s);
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
    write_line(s, zip_failed_line(word, "C:\\HV\\" + m.name() + ".ZIP", "C:\\" + m.name()));
  } else {
    write_line(s, "Zip failed: C:\\HV\\" + m.name() + ".ZIP was not updated");
  }
  return Ending::finished;
}

std::optional<Ending> unzipping(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Unzipping...");
  const UnzipOutcome outcome = unzip_step(m, s);
  // A zipfile with nothing in NAME\ (a 0-byte one, one of another directory) brings
  // no C:\NAME back, whatever PKUNZIP says: there is nothing to run or zip back.
  if (outcome.word != 0 || !s.exists(name_directory(m) + "\\nul")) {
    return unzip_failed_ending(m, s, outcome);
  }
  if (outcome.left_out) {
    // The application's own files are back; the user reads why the rest is not
    // before the application takes the screen.
    beep(s);
    new_line(s);
    left_out_line(m, s);
    new_line(s);
    write_line(s, "Press any key...");
    if (!s.key_wait()) return Ending::broken;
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

}  // namespace

// ---------------------------------------------------------------- steps

uint16_t zip_step(const Manager& m, Services& s, ZipOutput output) {
  const std::string arguments = argument_text({"-uexmrP", m.name(), name_directory(m) + "\\*.*"});
  if (output == ZipOutput::screen) return s.run_program("pkzip", arguments);
  Redirect to_nul(s, "nul");
  return s.run_program("pkzip", arguments);
}

uint16_t zip_step_keeping(const Manager& m, Services& s) {
  Redirect to_nul(s, "nul");
  return s.run_program("pkzip", argument_text({"-uexrP", m.name(), name_directory(m) + "\\*.*"}));
}

UnzipOutcome unzip_step(const Manager& m, Services& s) {
  UnzipOutcome outcome;
  // The listing tells whether the zipfile holds anything that PKUNZIP's directory
  // filespec leaves out (HV's own zipfiles hold only NAME\).
  {
    Redirect to_listing(s, "#");
    s.run_program("pkzip", argument_text({"-vbs", m.name()}));
  }
  for (const std::string& entry : listed_entries(s.read_text("#"))) {
    if (!lies_in_directory(entry, m.name())) outcome.left_out = true;
  }
  s.delete_files("#");
  Redirect to_nul(s, "nul");
  outcome.word =
      s.run_program("pkunzip", argument_text({"-d", m.name(), "c:\\", m.name() + "\\*.*"}));
  return outcome;
}

void run_step(const Manager& m, Services& s) {
  s.run_program(m.name(), "");
  if (s.last_run_completed()) return;
  // The command word's program could not start, or the PC ended it: what it or the PC
  // said stays on the screen until the user has read it. The zip back still follows.
  beep(s);
  new_line(s);
  write_line(s, " The run of " + m.name() + " did not complete: the lines above say why.");
  write_line(s, "Press any key...");
  s.key_wait();
}

std::optional<Ending> view_step(const Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Displaying zipfile: " + m.name() + "...");
  {
    Redirect to_listing(s, "#");
    s.run_program("pkzip", argument_text({"-vbs", m.name()}));
  }
  s.run_program("find", argument_text({"\"%\"", "#"}));
  write_line(s, "Directory        Zipfile");
  s.delete_files("#");
  new_line(s);
  write_line(s, "Press any key...");
  if (!s.key_wait()) return Ending::broken;
  return std::nullopt;
}

Ending delete_step(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Deleting zipfile: " + m.name() + "...");
  s.change_directory("\\HV");
  s.delete_files(m.name() + ".zip");
  return Ending::finished;
}

Ending no_command_word_ending(Manager&, Services& s) {
  beep(s);
  new_line(s);
  write_line(s, "Command word: NONE");
  return Ending::finished;
}

// ---------------------------------------------------------------- menus

Ending show_not_found_menu(Manager& m, Services& s) {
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
  body.items = {"DRIVE A", "DRIVE B", "QUIT"};
  body.prompt = " Press a number";
  while (true) {
    standard_screen(s, body);
    const std::optional<int> item = menu_prompt(s, 3);
    if (!item) return Ending::broken;
    switch (*item) {
      case 1:
        return floppy_zipfile_search(m, s, 'A');
      case 2:
        return floppy_zipfile_search(m, s, 'B');
      case 3:
        return Ending::finished;
      default:
        break;
    }
  }
}

Ending show_directory_menu(Manager& m, Services& s) {
  while (true) {
    clear_screen(s);
    m.dir_size = s.size_sum(name_directory(m) + "\\*.*");
    banner(s);
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.dir_size, " bytes or less to ZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Directory exists"};
    body.items = {"ZIP", "DRIVE A", "DRIVE B", "QUIT"};
    menu_body(s, body);
    const std::optional<int> item = menu_prompt(s, 4);
    if (!item) return Ending::broken;
    switch (*item) {
      case 1:
        // The first zip shows PKZIP's own progress.
        clear_screen(s);
        zip_step(m, s, ZipOutput::screen);
        return Ending::finished;
      case 2:
        return drive_selection(m, s, 'A');
      case 3:
        return drive_selection(m, s, 'B');
      case 4:
        return Ending::finished;
      default:
        break;
    }
  }
}

Ending show_zipfile_menu(Manager& m, Services& s) {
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
    body.items = {
        "RUN", "NOZIP after running", "UNZIP zipfile", "VIEW zipfile", "DRIVE A", "DRIVE B",
        "QUIT"};
    menu_body(s, body);
    const std::optional<int> item = menu_prompt(s, 7);
    if (!item) return Ending::broken;
    switch (*item) {
      case 1:
        return run_from_zipfile(m, s, false);
      case 2:
        return run_from_zipfile(m, s, true);
      case 3:
        if (auto ending = unzipping(m, s)) return *ending;
        return delete_question(m, s);
      case 4:
        if (auto ending = view_step(m, s)) return *ending;
        break;  // the zipfile menu entry again
      case 5:
        return drive_selection(m, s, 'A');
      case 6:
        return drive_selection(m, s, 'B');
      case 7:
        return Ending::finished;
      default:
        break;
    }
  }
}

// Entered below the banner that the zipfile menu entry drew; its own redraw draws
// them anew. zip_size stays as the entry took it.
Ending show_directory_and_zipfile_menu(Manager& m, Services& s) {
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
    body.items = {"ZIP",
                  "RUN then ZIP (only zips if no command word)",
                  "DELETE zipfile",
                  "DRIVE A",
                  "DRIVE B",
                  "QUIT"};
    menu_body(s, body);
    const std::optional<int> item = menu_prompt(s, 6);
    if (!item) return Ending::broken;
    switch (*item) {
      case 1:
        return zip_and_end(m, s);
      case 2:
        clear_screen(s);
        s.change_directory(name_directory(m));
        if (!has_no_command_word(m, s)) run_step(m, s);
        s.change_directory("\\HV");
        return zip_and_end(m, s);
      case 3:
        return delete_step(m, s);
      case 4:
        return drive_selection(m, s, 'A');
      case 5:
        return drive_selection(m, s, 'B');
      case 6:
        return Ending::finished;
      default:
        break;
    }
  }
}

Ending delete_question(Manager& m, Services& s) {
  while (true) {
    clear_screen(s);
    write_line(s, "Directory exists...delete zipfile in C:\\HV?");
    new_line(s);
    write_line(s, "1 YES");
    write_line(s, "2 NO");
    new_line(s);
    write_line(s, "Press a number...");
    const std::optional<int> item = menu_prompt(s, 2);
    if (!item) return Ending::broken;
    switch (*item) {
      case 1:
        return delete_step(m, s);
      case 2:
        return Ending::finished;
      default:
        break;
    }
  }
}

}  // namespace hv
