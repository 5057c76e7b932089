#include "manager/steps.h"

#include <string>

#include "manager/library_layout.h"
#include "manager/screens.h"
#include "manager/zip_listing.h"

namespace hv {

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

UnzipOutcome unzip_step(const Manager& m, Services& s, std::string_view zipfile) {
  UnzipOutcome outcome;
  // The listing tells whether the zipfile holds anything that PKUNZIP's directory
  // filespec leaves out (HV's own zipfiles hold only NAME\).
  {
    Redirect to_listing(s, "#");
    s.run_program("pkzip", argument_text({"-vbs", zipfile}));
  }
  for (const std::string& entry : listed_entries(s.read_text("#"))) {
    if (!lies_in_directory(entry, m.name())) outcome.left_out = true;
  }
  s.delete_files("#");
  Redirect to_nul(s, "nul");
  outcome.word =
      s.run_program("pkunzip", argument_text({"-d", zipfile, "c:\\", m.name() + "\\*.*"}));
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

std::optional<Ending> view_step(const Manager& m, Services& s, std::string_view zipfile) {
  clear_screen(s);
  write_line(s, "Displaying zipfile: " + m.name() + "...");
  {
    Redirect to_listing(s, "#");
    s.run_program("pkzip", argument_text({"-vbs", zipfile}));
  }
  s.run_program("find", argument_text({"\"%\"", "#"}));
  write_line(s, "Directory        Zipfile");
  s.delete_files("#");
  if (!press_any_key(s)) return Ending::broken;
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

}  // namespace hv
