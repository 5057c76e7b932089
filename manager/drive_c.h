// The menus and steps of the work on drive C: zip, run, unzip, view and delete.
#pragma once

#include <cstdint>
#include <optional>

#include "manager_state.h"
#include "services.h"

namespace hv {

// Neither C:\NAME nor C:\HV\NAME.ZIP exists (current directory: the root).
Ending show_not_found_menu(Manager& m, Services& s);
// A target file, no zipfile (current directory: C:\HV).
Ending show_directory_menu(Manager& m, Services& s);
// The zipfile exists: the zipfile menu, or the directory-and-zipfile menu when the
// target probe finds a target (current directory: C:\HV).
Ending show_zipfile_menu(Manager& m, Services& s);
Ending show_directory_and_zipfile_menu(Manager& m, Services& s);
// After NOZIP and UNZIP: delete the zipfile now that the directory is back?
Ending delete_question(Manager& m, Services& s);

// The named steps, for the floppy flows too. Each begins in C:\HV unless stated.
enum class ZipOutput { screen, nul };
// PKZIP moves C:\NAME (with subdirectories) into C:\HV\NAME.ZIP.
uint16_t zip_step(const Manager& m, Services& s, ZipOutput output);
// The same, C:\NAME keeping its files.
uint16_t zip_step_keeping(const Manager& m, Services& s);
// PKUNZIP re-creates C:\NAME from C:\HV\NAME.ZIP, and only C:\NAME: entries stored
// outside NAME\ are not written (PKUNZIP's directory filespec NAME\*.*).
struct UnzipOutcome {
  uint16_t word = 0;      // PKUNZIP's exit code word
  bool left_out = false;  // the zipfile holds entries stored outside NAME
};
UnzipOutcome unzip_step(const Manager& m, Services& s);
// In C:\NAME: runs the program NAME (its .COM, .EXE, a PATH program, else NAME.BAT).
void run_step(const Manager& m, Services& s);
// The zipfile's listing lines (those with a "%"), then a key wait. A step that may end
// the flow gives its Ending, or nullopt when the flow goes on.
std::optional<Ending> view_step(const Manager& m, Services& s);
// Deletes C:\HV\NAME.ZIP; the run then ends.
Ending delete_step(Manager& m, Services& s);
// NAME.TGT present: nothing to run. "Command word: NONE"; the run then ends.
Ending no_command_word_ending(Manager& m, Services& s);

}  // namespace hv
