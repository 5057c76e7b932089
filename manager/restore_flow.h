// The restore from a set of splitfiles, as the floppy menus hand over to it.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"
#include "manager/split_flow.h"

namespace hv {

// NAME.1 is on the disk in `m.drive`: the splitfile menu, which gathers the set into
// C:\NAME disk by disk and restores the directory from it (or runs it and writes a new
// set, which may lead back to the floppy menus).
SetFlowEnd splitfile_menu(Manager& m, Services& s);

}  // namespace hv
