// The screens that end a disk-set flow.
#pragma once

#include "manager_state.h"
#include "services.h"

namespace hv {

// "Remove disk from drive bay" and a beep on a cleared screen; the run then ends.
Ending disk_quit_screen(Services& s);
// The disk in the drive holds neither NAME.ZIP nor NAME.1; the run then ends.
Ending disk_not_found_screen(Manager& m, Services& s);

}  // namespace hv
