// The installer's argument: the first field of the first line of the file "len".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace install {

// The first field of the first line of `len_text` (the whole file as read):
// leading blanks skipped; a field that begins with a double quote runs to the next
// double quote or the end of the line, without the quotes; any other field runs to
// the first comma or the end of the line, with its trailing blanks removed.
// An empty file or an empty first line gives "".
std::string read_drive_argument(std::string_view len_text);

// The argument upper-cased when its second character is a colon ("c:" -> "C:",
// "d:x" -> "D:X"); nothing else is checked. nullopt when it is refused.
std::optional<std::string> accept_drive_argument(std::string_view argument);

}  // namespace install
