// The menus of the work on drive C: zip, run, unzip, view and delete; the declaration
// of a command word and the screen that tells how.
#pragma once

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// Neither C:\NAME nor C:\HV\NAME.ZIP exists (current directory: the root).
Ending show_not_found_menu(Manager& m, Services& s);
// A target file, no zipfile (current directory: C:\HV).
Ending show_directory_menu(Manager& m, Services& s);
// The zipfile exists: the zipfile menu, or the directory-and-zipfile menu when the
// target probe finds a target (current directory: C:\HV).
Ending show_zipfile_menu(Manager& m, Services& s);
Ending show_directory_and_zipfile_menu(Manager& m, Services& s);
// After NOZIP and UNZIP: delete the zipfile now that the directory is back?
Ending delete_question(Manager& m, Services& s);

// HV NAME = WORD / HV NAME = NONE: appends the target file, then the directory menu.
Ending declare_command_word(Manager& m, Services& s);
// C:\NAME holds files but no target file: how to declare one.
Ending no_target_screen(Manager& m, Services& s);

}  // namespace hv
