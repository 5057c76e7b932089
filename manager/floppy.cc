#include "floppy.h"

#include "entry.h"

namespace hv {

// The floppy flows are not part of this manager yet: both items end the run,
// leaving the user where the exit sequence puts him.
void drive_selection(Manager& m, char) {
  exit_sequence(m);
}

void floppy_zipfile_search(Manager& m, char) {
  exit_sequence(m);
}

}  // namespace hv
