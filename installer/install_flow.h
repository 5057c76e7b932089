// The installer's work on the files: read the drive argument from "len", then
// append the PATH suffix to every PATH line of C:\AUTOEXEC.BAT in two passes
// through the temporary file.
#pragma once

#include <optional>
#include <string>

#include "file_services.h"

namespace install {

inline constexpr const char* len_file = "len";
inline constexpr const char* autoexec_file = "C:\\AUTOEXEC.BAT";
// In the current directory: a full block and a left half block in code page 437.
inline constexpr const char* temporary_file = "\xDB\xDD";
// The second pass writes here, beside AUTOEXEC.BAT, and the finished file then
// takes AUTOEXEC.BAT's place in one step, so that a disk that fills up (or any other
// failure) never leaves AUTOEXEC.BAT cut short: it holds its old text or its new one.
inline constexpr const char* new_autoexec_file = "C:\\AUTOEXEC.$$$";

// Runs the steps from reading "len" to deleting the temporary file. Every file it
// opened is closed again on every path. nullopt on success; on failure a short
// account of the step that failed (the user sees only the failure screen).
//  - "len" is deleted as soon as it has been read, also when the argument is refused.
//  - After a failure C:\AUTOEXEC.BAT has its old text, and C:\AUTOEXEC.$$$ is gone.
//    A failure during the first pass takes the incomplete temporary file away; one
//    after it leaves the temporary file, which then holds the whole edited text.
std::optional<std::string> run_install(FileServices& files);

}  // namespace install
