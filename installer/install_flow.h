// The installer's work on the files: read the drive argument from "len", then
// append the PATH suffix to every PATH line of C:\AUTOEXEC.BAT in two passes
// through the temporary file.
#pragma once

#include <string>
#include <string_view>

#include "installer/file_services.h"

namespace install {

inline constexpr const char* len_file = "len";
inline constexpr const char* autoexec_file = "C:\\AUTOEXEC.BAT";
// In the current directory: a full block and a left half block in code page 437.
inline constexpr const char* temporary_file = "\xDB\xDD";
// The second pass writes here, beside AUTOEXEC.BAT, and the finished file then
// takes AUTOEXEC.BAT's place in one step, so that a disk that fills up (or any other
// failure) never leaves AUTOEXEC.BAT cut short: it holds its old text or its new one.
inline constexpr const char* new_autoexec_file = "C:\\AUTOEXEC.$$$";

// The installer's own files get names that no file bears yet (DOS's create-new):
// the name itself first, then with a number in place of its last characters
// ("C:\AUTOEXE1.$$$", "\xDB\xDD""2"), up to this many tries. A file of the user's that
// bears one of these names is never opened, written or removed.
inline constexpr int name_tries = 100;
// The n-th name tried for `path` (0: the path itself).
std::string numbered_name(std::string_view path, int n);

// How a step ended: done, or failed with a short account of what failed (the user
// sees only the failure screen).
using Status = dos::Result<void, std::string>;

// Runs the steps from reading "len" to deleting the temporary file. Every file it
// opened is closed again on every path.
//  - "len" is deleted as soon as it has been read, also when the argument is refused.
//  - After a failure C:\AUTOEXEC.BAT has its old text, and the new copy beside it is
//    gone. A failure during the first pass takes the incomplete temporary file away;
//    one after it leaves the temporary file, which then holds the whole edited text.
Status run_install(FileServices& files);

}  // namespace install
