// The floppy drives: the drive selection and its disk prompt, the moves, backups and
// updates between C: and a floppy, and a zipfile found on a floppy.
#pragma once

#include <string>
#include <string_view>

#include "manager_state.h"
#include "services.h"

namespace hv {

// DRIVE A / DRIVE B of the directory, zipfile and directory-and-zipfile menus: the
// disk prompt, then the floppy screens (zip first, move/backup, the disk zipfile).
Ending drive_selection(Manager& m, Services& s, char letter);
// DRIVE A / DRIVE B of the not-found menu: the zipfile (or the first splitfile) may be
// on a floppy.
Ending floppy_zipfile_search(Manager& m, Services& s, char letter);

// The floppy menus from their refresh, `m.drive` chosen: where a disk-set flow leads
// when the zipfile could not be split.
Ending floppy_menus(Manager& m, Services& s);

// Clear screen, the message at the left edge, a beep on a line of its own, "Press any
// key when ready..." and the key wait (a disk may be changed there). False when the
// keys ended.
bool disk_prompt(Services& s, std::string_view message);

// Paths on the floppy `m.drive`: "A:\NAME" + extension.
std::string floppy_file(const Manager& m, std::string_view extension);

}  // namespace hv
