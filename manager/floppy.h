// The hand-over to the floppy drives.
#pragma once

#include "manager_state.h"
#include "services.h"

namespace hv {

// DRIVE A / DRIVE B of the directory, zipfile and directory-and-zipfile menus.
Ending drive_selection(Manager& m, Services& s, char letter);
// DRIVE A / DRIVE B of the not-found menu: the zipfile may be on a floppy.
Ending floppy_zipfile_search(Manager& m, Services& s, char letter);

}  // namespace hv
