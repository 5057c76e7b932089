// Where an application's files lie (C:\NAME, C:\HV\NAME.ZIP, the target files), the
// command-word declaration, the target probe and the no-target screen.
#pragma once

#include <string>

#include "manager_state.h"
#include "services.h"

namespace hv {

// Paths on the current drive (C:), built by plain concatenation, NAME as typed.
std::string name_directory(const Manager& m);                    // "\NAME"
std::string name_file(const Manager& m, const char* extension);  // "\NAME\NAME" + ext
std::string library_zipfile(const Manager& m);                   // "\HV\NAME.zip"

// True when \NAME\NAME.tgt, .bat, .com or .exe exists (tested in that order).
bool target_probe(const Manager& m, Services& s);
// True when \NAME\NAME.tgt exists: the application has no command word.
bool has_no_command_word(const Manager& m, Services& s);

// HV NAME = WORD / HV NAME = NONE: appends the target file, then the directory menu.
Ending declare_command_word(Manager& m, Services& s);

// C:\NAME holds files but no target file: how to declare one.
Ending no_target_screen(Manager& m, Services& s);

}  // namespace hv
