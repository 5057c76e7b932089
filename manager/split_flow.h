// The split flows as the floppy menus hand over to them: SPLIT/MOVE, SPLIT/BACKUP
// (SPLIT/UPDATE) and the rezip entry. Each gives where it leads (a SetFlowEnd) and
// leaves it to the floppy menus' own loop to draw them anew, so no flow calls back
// into the screens it came from.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// Where a disk-set flow leads: the end of the run (`ending`), or the floppy menus
// drawn anew when the zipfile could not be split (it stays as it was, nothing was
// written to a disk).
struct SetFlowEnd {
  SetFlowEnd(Ending e) : ending(e) {}  // NOLINT: implicit on purpose, the run ends
  static SetFlowEnd floppy_menus() {
    SetFlowEnd end(Ending::finished);
    end.to_floppy_menus = true;
    return end;
  }
  Ending ending;
  bool to_floppy_menus = false;
};

// SPLIT/MOVE: C:\HV\NAME.ZIP becomes a set of splitfiles on the disks in `m.drive`,
// and leaves C:\HV. Entered with drive C: current, current directory C:\HV.
SetFlowEnd split_move(Manager& m, Services& s);
// SPLIT/BACKUP (SPLIT/UPDATE): the same, C:\HV\NAME.ZIP staying.
SetFlowEnd split_backup(Manager& m, Services& s);
// The rezip entry: C:\NAME (current directory) is zipped into C:\HV\NAME.ZIP again and
// written as a new set over the disks of the old one.
SetFlowEnd rezip(Manager& m, Services& s);

}  // namespace hv
