// The named steps of the manager's flows, on drive C:, on a floppy and with the disk
// sets alike: the zips, the unzip with its check of the entries, the run of the
// application, the view of a zipfile, the delete of the zipfile.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// PKZIP moves C:\NAME (with subdirectories) into C:\HV\NAME.ZIP; begins in C:\HV.
enum class ZipOutput { screen, nul };
uint16_t zip_step(const Manager& m, Services& s, ZipOutput output);
// The same, C:\NAME keeping its files.
uint16_t zip_step_keeping(const Manager& m, Services& s);

// PKUNZIP re-creates C:\NAME from `zipfile`, and only C:\NAME: entries stored outside
// NAME\ are not written (PKUNZIP's directory filespec NAME\*.*). The zipfile is named
// as PKZIP and PKUNZIP are given it, without its extension: "GAME" in C:\HV,
// "A:\GAME", "\hv\GAME". PKZIP's listing of it, in the scratch file "#" of the current
// directory (deleted again), tells whether anything was left out.
struct UnzipOutcome {
  uint16_t word = 0;      // PKUNZIP's exit code word
  bool left_out = false;  // the zipfile holds entries stored outside NAME
};
UnzipOutcome unzip_step(const Manager& m, Services& s, std::string_view zipfile);

// In C:\NAME: runs the program NAME (its .COM, .EXE, a PATH program, else NAME.BAT).
void run_step(const Manager& m, Services& s);

// The listing lines of `zipfile` (named as for unzip_step) that hold a "%", then a key
// wait; the scratch file "#" lies in the current directory. Ending::broken when the
// keys ended there, else nullopt (the flow goes on).
std::optional<Ending> view_step(const Manager& m, Services& s, std::string_view zipfile);

// Deletes C:\HV\NAME.ZIP; the run then ends.
Ending delete_step(Manager& m, Services& s);
// NAME.TGT present: nothing to run. "Command word: NONE"; the run then ends.
Ending no_command_word_ending(Manager& m, Services& s);

}  // namespace hv
