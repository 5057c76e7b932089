// File lookups of the interpreter on the DOS services: matching files, directories,
// the program search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos.h"

namespace shell {

// Every entry that matches, in directory order; `error` gets the search's failure
// (file_not_found / no_more_files when nothing matched, path_not_found, invalid_drive).
std::vector<dos::FindEntry> find_all(std::string_view pattern, uint8_t attributes, dos::Error* error = nullptr);

// True for an existing directory, also "C:", "C:\", "." and "..".
bool is_directory(std::string_view path);

// A pattern for every file of a directory given as "DIR", "DIR\" or "A:".
std::string all_files_in(std::string_view directory);

// The program a command word names: a .COM, .EXE or .BAT file in the current
// directory or on PATH, or at the path given. The full DOS path.
std::optional<std::string> find_program(std::string_view word);

}  // namespace shell
