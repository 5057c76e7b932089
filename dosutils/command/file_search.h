// File lookups of the interpreter on the DOS services (dos::find_all and
// dos::is_directory are the DOS API's): directory patterns and the program search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace shell {

// A pattern for every file of a directory given as "DIR", "DIR\" or "A:".
std::string all_files_in(std::string_view directory);

// The program a command word names: a .COM, .EXE or .BAT file in the current
// directory or on PATH, or at the path given. The full DOS path.
std::optional<std::string> find_program(std::string_view word);

}  // namespace shell
