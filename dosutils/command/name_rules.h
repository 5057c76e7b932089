// Small text rules of DOS names and paths that the interpreter's commands share.
#pragma once

#include <string>
#include <string_view>

namespace shell {

std::string to_upper(std::string_view s);  // ASCII letters only, as DOS upper-cases
std::string trim(std::string_view s);      // blanks and TABs at both ends
bool has_wildcard(std::string_view path);  // "*" or "?" in its last part
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Split files are joined in numeric order: NAME.1 < NAME.2 < NAME.10. Names are
// compared by base name, then by extension, numerically when both are digits (a
// number before other extensions, no extension before both).
bool numeric_name_less(std::string_view a, std::string_view b);

// REN and COPY destinations with wildcards: "?" takes the source's character at that
// place, "*" the rest of the source's name or extension ("*.BAK" on "A.TXT" gives "A.BAK").
std::string apply_name_pattern(std::string_view name, std::string_view pattern);

}  // namespace shell
