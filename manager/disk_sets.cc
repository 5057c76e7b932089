#include "manager/disk_sets.h"

#include "manager/floppy.h"
#include "manager/restore_flow.h"
#include "manager/split_flow.h"

namespace hv {
namespace {

Ending then_floppy_menus(Manager& m, Services& s, const SetFlowEnd& end) {
  return end.to_floppy_menus ? floppy_menus(m, s) : end.ending;
}

}  // namespace

Ending split_move_flow(Manager& m, Services& s) {
  return then_floppy_menus(m, s, split_move(m, s));
}

Ending split_backup_flow(Manager& m, Services& s) {
  return then_floppy_menus(m, s, split_backup(m, s));
}

Ending rezip_entry(Manager& m, Services& s) {
  return then_floppy_menus(m, s, rezip(m, s));
}

Ending restore_from_splitfiles(Manager& m, Services& s) {
  return then_floppy_menus(m, s, splitfile_menu(m, s));
}

}  // namespace hv
