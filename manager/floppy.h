// The floppy menus: the drive selection and its disk prompt, then the moves, backups,
// updates and splits between C: and the floppy, one loop that every screen of them
// returns to.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// DRIVE A / DRIVE B of the directory, zipfile and directory-and-zipfile menus: the
// disk prompt, then the floppy menus (zip first, move/backup, the disk zipfile).
Ending drive_selection(Manager& m, Services& s, char letter);

// The floppy menus from their refresh, `m.drive` chosen: where a disk-set flow leads
// when the zipfile could not be split.
Ending floppy_menus(Manager& m, Services& s);

}  // namespace hv
