// The hand-over to the floppy drives.
#pragma once

#include "manager_state.h"

namespace hv {

// DRIVE A / DRIVE B of the directory, zipfile and directory-and-zipfile menus.
[[noreturn]] void drive_selection(Manager& m, char letter);
// DRIVE A / DRIVE B of the not-found menu: the zipfile may be on a floppy.
[[noreturn]] void floppy_zipfile_search(Manager& m, char letter);

}  // namespace hv
