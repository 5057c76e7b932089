// Which first parameters the manager refuses before it builds any path from them.
#pragma once

#include <string_view>

namespace hv {

// The refusals of the decision order: the root ("\", "c:\", "C:\"), the system's own
// directory ("dos", "DOS") and the library ("hv", "HV"); exact texts, case-sensitive.
bool is_reserved_name(std::string_view name);

// NAME is built into paths by plain concatenation and then handed to delete, copy
// and PKZIP's move. A wildcard ("*", "?") would make them act on every zipfile of
// the library, and a path (a "\", "/" or ":", or a name of dots only such as "..")
// would reach past C:\NAME, the library included. Such a name is not plain.
bool is_plain_name(std::string_view name);

}  // namespace hv
