// Start-up, the decision on the first parameter, the two refusing screens and the
// exit sequence that ends every path.
#pragma once

#include "manager_state.h"

namespace hv {

// Start-up and the decision order; never returns (every path ends in exit_sequence).
[[noreturn]] void run_manager(Manager& m);

[[noreturn]] void help_screen(Manager& m);
[[noreturn]] void not_valid_screen(Manager& m);

// Leaves the user where the work left things: C:\NAME when it holds a file, else
// C:\HV when the zipfile exists, else the root of C (an emptied C:\NAME removed);
// then ends with exit code 0.
[[noreturn]] void exit_sequence(const Manager& m);

}  // namespace hv
