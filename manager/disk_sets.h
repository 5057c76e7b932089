// Disk sets: a zipfile too big for one floppy, cut into 327680-byte splitfiles
// NAME.1, NAME.2, ... and spread over the disks of a set; and the way back, a
// directory restored from such a set. Each flow here runs as the floppy menus hand
// over to it and ends the run, drawing the floppy menus anew (and going on from them)
// where the zipfile could not be split: a disk-set flow started on its own.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// SPLIT/MOVE: C:\HV\NAME.ZIP becomes a set of splitfiles on the disks in `drive`, and
// leaves C:\HV. Entered with drive C: current, current directory C:\HV.
Ending split_move_flow(Manager& m, Services& s);
// SPLIT/BACKUP (SPLIT/UPDATE): the same, C:\HV\NAME.ZIP staying.
Ending split_backup_flow(Manager& m, Services& s);
// The rezip entry: C:\NAME (current directory) is zipped into C:\HV\NAME.ZIP again and
// written as a new set over the disks of the old one.
Ending rezip_entry(Manager& m, Services& s);

// NAME.1 is on the disk in `drive`: the splitfile menu, which gathers the set into
// C:\NAME disk by disk and restores the directory from it.
Ending restore_from_splitfiles(Manager& m, Services& s);

}  // namespace hv
