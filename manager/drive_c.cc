#include "drive_c.h"

#include <string>

#include "entry.h"
#include "floppy.h"
#include "library_layout.h"
#include "screens.h"
#include "services.h"
#include "zip_listing.h"

namespace hv {
namespace {

// The screen line for a zipfile that holds entries outside C:\NAME: the unzip step
// writes only C:\NAME, so they were not written.
void left_out_line(const Manager& m) {
  write_line("C:\\HV\\" + m.name() + ".ZIP holds files outside C:\\" + m.name() +
             ": they were left out");
}

// PKUNZIP's exit code word says whether C:\NAME came back whole. After a failure
// (a damaged zipfile, a full disk, nothing stored in NAME\) nothing is run and
// nothing zipped back: running a half-restored application and moving it into the
// zipfile could replace good entries with files the application made anew. The
// zipfile stays as it was.
[[noreturn]] void unzip_failed_ending(Manager& m, const UnzipOutcome& outcome) {
  beep();
  new_line();
  write_line("Unzip failed: nothing was run and the zipfile C:\\HV\\" + m.name() +
             ".ZIP was kept as it was");
  // A zipfile damaged in one entry leaves the others unzipped: the exit sequence then
  // leaves the user in that directory, and the next HV NAME offers to zip or run it.
  if (exists(name_directory(m) + "\\*.*")) {
    write_line("The directory C:\\" + m.name() + " may be incomplete");
  }
  if (outcome.left_out) left_out_line(m);
  exit_sequence(m);
}

// PKZIP's messages go to NUL in these zips, so a zip that failed (a full disk, a
// read-only zipfile) would pass for done. PKZIP removes no file it has not stored, so
// the directory is whole: say so and end there, without the delete question.
void check_zipped(Manager& m, uint16_t word) {
  if (word == 0) return;
  beep();
  new_line();
  if (exists(name_directory(m) + "\\nul")) {
    write_line("Zip failed: the files stay in C:\\" + m.name() + ", C:\\HV\\" + m.name() +
               ".ZIP was not updated");
  } else {
    write_line("Zip failed: C:\\HV\\" + m.name() + ".ZIP was not updated");
  }
  exit_sequence(m);
}

void unzipping(Manager& m) {
  clear_screen();
  write_line("Unzipping...");
  const UnzipOutcome outcome = unzip_step(m);
  // A zipfile with nothing in NAME\ (a 0-byte one, one of another directory) brings
  // no C:\NAME back, whatever PKUNZIP says: there is nothing to run or zip back.
  if (outcome.word != 0 || !exists(name_directory(m) + "\\nul")) {
    unzip_failed_ending(m, outcome);
  }
  if (outcome.left_out) {
    // The application's own files are back; the user reads why the rest is not
    // before the application takes the screen.
    beep();
    new_line();
    left_out_line(m);
    new_line();
    write_line("Press any key...");
    key_wait();
  }
}

// RUN (rezip moves the files back) and NOZIP (rezip keeps them).
[[noreturn]] void run_from_zipfile(Manager& m, bool keep_directory) {
  unzipping(m);
  change_directory(name_directory(m));
  if (has_no_command_word(m)) no_command_word_ending(m);
  run_step(m);
  clear_screen();
  change_directory("\\HV");
  if (keep_directory) {
    write_line("Updating...");
    check_zipped(m, zip_step_keeping(m));
    change_directory(name_directory(m));
    delete_question(m);
  }
  clear_screen();
  write_line("Updating...");
  check_zipped(m, zip_step(m, ZipOutput::nul));
  exit_sequence(m);
}

[[noreturn]] void zip_and_end(Manager& m) {
  clear_screen();
  write_line("Updating...");
  check_zipped(m, zip_step(m, ZipOutput::nul));
  exit_sequence(m);
}

}  // namespace

// ---------------------------------------------------------------- steps

uint16_t zip_step(const Manager& m, ZipOutput output) {
  const std::string arguments = argument_text({"-uexmrP", m.name(), name_directory(m) + "\\*.*"});
  if (output == ZipOutput::screen) return run_program("pkzip", arguments);
  RedirectOutput to_nul("nul");
  return run_program("pkzip", arguments);
}

uint16_t zip_step_keeping(const Manager& m) {
  RedirectOutput to_nul("nul");
  return run_program("pkzip", argument_text({"-uexrP", m.name(), name_directory(m) + "\\*.*"}));
}

UnzipOutcome unzip_step(const Manager& m) {
  UnzipOutcome outcome;
  // The listing tells whether the zipfile holds anything that PKUNZIP's directory
  // filespec leaves out (HV's own zipfiles hold only NAME\).
  {
    RedirectOutput to_listing("#");
    run_program("pkzip", argument_text({"-vbs", m.name()}));
  }
  for (const std::string& entry : listed_entries(read_text("#"))) {
    if (!lies_in_directory(entry, m.name())) outcome.left_out = true;
  }
  delete_files("#");
  RedirectOutput to_nul("nul");
  outcome.word =
      run_program("pkunzip", argument_text({"-d", m.name(), "c:\\", m.name() + "\\*.*"}));
  return outcome;
}

void run_step(const Manager& m) {
  run_program(m.name(), "");
}

void view_step(const Manager& m) {
  clear_screen();
  write_line("Displaying zipfile: " + m.name() + "...");
  {
    RedirectOutput to_listing("#");
    run_program("pkzip", argument_text({"-vbs", m.name()}));
  }
  run_program("find", argument_text({"\"%\"", "#"}));
  write_line("Directory        Zipfile");
  delete_files("#");
  new_line();
  write_line("Press any key...");
  key_wait();
}

void delete_step(Manager& m) {
  clear_screen();
  write_line("Deleting zipfile: " + m.name() + "...");
  change_directory("\\HV");
  delete_files(m.name() + ".zip");
  exit_sequence(m);
}

void no_command_word_ending(Manager& m) {
  beep();
  new_line();
  write_line("Command word: NONE");
  exit_sequence(m);
}

// ---------------------------------------------------------------- menus

void show_not_found_menu(Manager& m) {
  MenuBody body;
  body.entered = hv::entered_line(m.parameters);
  body.headlines = {" Directory not found", " Zipfile not found in C:\\HV"};
  body.after_headlines = "\a\a";
  body.items = {"DRIVE A", "DRIVE B", "QUIT"};
  body.prompt = " Press a number";
  while (true) {
    standard_screen(body);
    switch (menu_prompt(3)) {
      case 1:
        floppy_zipfile_search(m, 'A');
      case 2:
        floppy_zipfile_search(m, 'B');
      case 3:
        exit_sequence(m);
      default:
        break;
    }
  }
}

void show_directory_menu(Manager& m) {
  while (true) {
    clear_screen();
    m.dir_size = size_sum(name_directory(m) + "\\*.*");
    banner();
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.dir_size, " bytes or less to ZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Directory exists"};
    body.items = {"ZIP", "DRIVE A", "DRIVE B", "QUIT"};
    menu_body(body);
    switch (menu_prompt(4)) {
      case 1:
        // The first zip shows PKZIP's own progress.
        clear_screen();
        zip_step(m, ZipOutput::screen);
        exit_sequence(m);
      case 2:
        drive_selection(m, 'A');
      case 3:
        drive_selection(m, 'B');
      case 4:
        exit_sequence(m);
      default:
        break;
    }
  }
}

void show_zipfile_menu(Manager& m) {
  while (true) {
    clear_screen();
    banner();
    m.zip_size = size_sum(library_zipfile(m));
    if (target_probe(m)) show_directory_and_zipfile_menu(m);
    MenuBody body;
    body.information = {information_line(m.free_c, " bytes free on C:"),
                        information_line(m.zip_size, " X 2 bytes (approximate) to RUN or UNZIP")};
    body.entered = hv::entered_line(m.parameters);
    body.headlines = {" Zipfile exists in C:\\HV"};
    body.items = {
        "RUN", "NOZIP after running", "UNZIP zipfile", "VIEW zipfile", "DRIVE A", "DRIVE B",
        "QUIT"};
    menu_body(body);
    switch (menu_prompt(7)) {
      case 1:
        run_from_zipfile(m, false);
      case 2:
        run_from_zipfile(m, true);
      case 3:
        unzipping(m);
        delete_question(m);
      case 4:
        view_step(m);
        break;  // the zipfile menu entry again
      case 5:
        drive_selection(m, 'A');
      case 6:
        drive_selection(m, 'B');
      case 7:
        exit_sequence(m);
      default:
        break;
    }
  }
}

// Entered below the banner that the zipfile menu entry drew; its own redraw draws
// them anew. zip_size stays as the entry took it.
void show_directory_and_zipfile_menu(Manager& m) {
  bool top_drawn = true;
  while (true) {
    if (!top_drawn) {
      clear_screen();
      banner();
    }
    top_drawn = false;
    m.dir_size = size_sum(name_directory(m) + "\\*.*");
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
    menu_body(body);
    switch (menu_prompt(6)) {
      case 1:
        zip_and_end(m);
      case 2:
        clear_screen();
        change_directory(name_directory(m));
        if (!has_no_command_word(m)) run_step(m);
        change_directory("\\HV");
        zip_and_end(m);
      case 3:
        delete_step(m);
      case 4:
        drive_selection(m, 'A');
      case 5:
        drive_selection(m, 'B');
      case 6:
        exit_sequence(m);
      default:
        break;
    }
  }
}

void delete_question(Manager& m) {
  while (true) {
    clear_screen();
    write_line("Directory exists...delete zipfile in C:\\HV?");
    new_line();
    write_line("1 YES");
    write_line("2 NO");
    new_line();
    write_line("Press a number...");
    switch (menu_prompt(2)) {
      case 1:
        delete_step(m);
      case 2:
        exit_sequence(m);
      default:
        break;
    }
  }
}

}  // namespace hv
