// A zipfile found on a floppy: the disk's zipfile menu (run or unzip it on C:, copy it
// to C:\HV, view it), or the splitfile menu when the disk holds NAME.1.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// DRIVE A / DRIVE B of the not-found menu: the zipfile (or the first splitfile) may be
// on a floppy.
Ending floppy_zipfile_search(Manager& m, Services& s, char letter);

}  // namespace hv
