// Which first parameters the manager refuses before it builds any path from them.
#pragma once

#include <string>
#include <string_view>

namespace hv {

// The refusals of the decision order: the root ("\", "c:\", "C:\"), the system's own
// directory and the library. DOS names are case-blind, so Dos, dOS and Hv name
// C:\DOS and C:\HV as much as DOS and HV do: they are refused in any case.
bool is_reserved_name(std::string_view name);

// NAME is built into paths by plain concatenation and then handed to delete, copy
// and PKZIP's move, so it must be one DOS directory name of its own. A wildcard
// ("*", "?") would make them act on every zipfile of the library; a path ("\", "/",
// ":", ".."), a blank or TAB (which splits PKZIP's arguments: "X .." hands it "..")
// or a dot (GAME. is GAME to DOS but GAME..ZIP to PKZIP) would reach past C:\NAME.
// So every byte must be one DOS allows in a file name, and there is no extension.
// A name longer than eight characters is plain: DOS shortens it alike everywhere.
bool is_plain_name(std::string_view name);

// The directory name DOS makes of a plain NAME: upper case as DOS folds it (the
// accented letters of the code page too), cut to eight characters.
std::string dos_directory_name(std::string_view name);

}  // namespace hv
