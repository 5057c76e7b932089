// The parts of a DOS path as text: its directory, its last part, and the two joined.
// Pure functions, no host access. "\", "/" and ":" end a directory part, as DOS reads
// a path ("A:NAME" is NAME in the current directory of A:, "A:/DIR/NAME" is
// A:\DIR\NAME); nothing here checks that a part is a valid name.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// The directory part of a path with its trailing "\", "/" or ":" ("A:\DIR\" for
// "A:\DIR\NAME.EXT", "A:" for "A:NAME", "" for "NAME").
std::string directory_part(std::string_view path);
// What follows the directory part ("NAME.EXT" for "A:\DIR\NAME.EXT"; "" for "C:\").
std::string file_part(std::string_view path);
// A directory ("C:\", "C:\HV", "C:", "") and a name, with one "\" between them where
// the directory does not end in one already.
std::string join_path(std::string_view directory, std::string_view name);

}  // namespace dos
