// Start-up, the decision on the first parameter, the two refusing screens and the
// exit sequence that ends every path.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// Start-up and the decision order, then the screen or menu it leads to; gives how
// the run ended. The caller runs the exit sequence for Ending::finished.
Ending run_manager(Manager& m, Services& s);

Ending help_screen(Manager& m, Services& s);
Ending not_valid_screen(Manager& m, Services& s);
// Another HV holds NAME (or the machine keeps no holds): says so, waits for a key and
// ends, having touched nothing of NAME.
Ending in_use_screen(Manager& m, Services& s, Hold hold);

// Leaves the user where the work left things: C:\NAME when it holds a file, else
// C:\HV when the zipfile exists, else the root of C (an emptied C:\NAME removed).
// A run refused its hold on NAME stops at the root of C and leaves NAME alone.
// The program then ends with exit code 0.
void exit_sequence(const Manager& m, Services& s);

}  // namespace hv
