// The screens that end a disk-set flow.
#pragma once

#include <string>
#include <vector>

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// "Remove disk from drive bay" and a beep on a cleared screen; the run then ends.
Ending disk_quit_screen(Services& s);
// A finding told (see tell), then the quit screen.
Ending tell_and_quit(Services& s, const std::vector<std::string>& lines);
// The disk in the drive holds neither NAME.ZIP nor NAME.1; the run then ends.
Ending disk_not_found_screen(Manager& m, Services& s);

}  // namespace hv
