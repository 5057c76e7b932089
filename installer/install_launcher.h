// INSTALL.COM, the launcher: the user types INSTALL C: at the prompt. The DOS program
// search finds INSTALL.COM before INSTALL.EXE, so the launcher runs first: it writes the
// file "len" in the current directory with the argument as its first line and starts
// INSTALL.EXE, which lies beside it, in that directory.
#pragma once

#include <string>
#include <string_view>

namespace install {

// The first argument of a command tail: from the first non-blank to the next blank
// (blank or TAB). An argument that begins with a double quote runs to the closing
// quote and keeps its quotes, for the installer reads quoted fields itself.
// "" for an empty tail.
std::string first_argument(std::string_view tail);

// The installer beside the launcher: "C:\HV\INSTALL.COM" -> "C:\HV\INSTALL.EXE".
std::string installer_path(std::string_view launcher_path);

// The text of "len": the argument as its first line, ended by CR LF.
std::string len_text(std::string_view argument);

}  // namespace install
