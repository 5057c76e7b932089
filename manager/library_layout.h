// Where an application's files lie: C:\NAME, C:\HV\NAME.ZIP and the target files, as
// paths on drive C: and as the screens name them; and the target probe.
#pragma once

#include <string>

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// Paths on the current drive (C:), built by plain concatenation, NAME as typed.
std::string name_directory(const Manager& m);                    // "\NAME"
std::string name_file(const Manager& m, const char* extension);  // "\NAME\NAME" + ext
std::string library_zipfile(const Manager& m);                   // "\HV\NAME.zip"

// How the screens name them: "C:\NAME", "C:\HV\NAME.ZIP".
std::string directory_text(const Manager& m);
std::string library_zipfile_text(const Manager& m);

// True when \NAME\NAME.tgt, .bat, .com or .exe exists (tested in that order).
bool target_probe(const Manager& m, Services& s);
// True when C:\NAME holds a file.
bool directory_has_files(const Manager& m, Services& s);
// True when \NAME\NAME.tgt exists: the application has no command word.
bool has_no_command_word(const Manager& m, Services& s);

}  // namespace hv
