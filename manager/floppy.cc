#include "floppy.h"

#include "disk_sets.h"

namespace hv {

// The floppy flows are not part of this manager yet: both items end the run,
// leaving the user where the exit sequence puts him.
Ending drive_selection(Manager&, Services&, char) {
  return Ending::finished;
}

Ending floppy_zipfile_search(Manager&, Services&, char) {
  return Ending::finished;
}

Ending floppy_refresh(Manager&, Services&) {
  return Ending::finished;
}

}  // namespace hv
