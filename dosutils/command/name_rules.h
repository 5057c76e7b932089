// Small text rules of DOS names and paths that the interpreter's commands share.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Upper case is the DOS rules' (dos::dos_upper, dosrules/names.h).
std::string trim(std::string_view s);      // blanks and TABs at both ends
bool has_wildcard(std::string_view path);  // "*" or "?" in its last part

// REN and COPY destinations with wildcards: "?" takes the source's character at that
// place, "*" the rest of the source's name or extension ("*.BAK" on "A.TXT" gives "A.BAK").
std::string apply_name_pattern(std::string_view name, std::string_view pattern);

}  // namespace shell
