// DOS paths resolved against the current drive and directories: a drive and the
// components below its root. Pure: the current directories come from the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "platform/dos_types.h"

namespace dos {

struct DosPath {
  int drive = drive_c;
  DrivePath components;  // upper case 8.3; empty for the root
  // "C:\HV\GAME.ZIP"; "C:\" for the root.
  std::string text() const;
};

// Resolves `path` ("C:\HV\GAME.ZIP", "\GAME", "..\X", "nul", "a:") the way DOS does:
// "\" or "/" separate; "." stays and ".." goes up, never above the root (so
// "\..\..\X" is \X); names are cut to 8.3 and upper-cased. Wildcards may stand in
// the last component only when `allow_wildcards`.
// current_dir(drive) gives the current directory of a drive ("\" or "\HV").
// Errors: invalid_drive for a drive letter beyond `drive_count`; path_not_found for
// a bad directory part or one longer than DOS's limit (max_directory_path);
// file_not_found for a bad last component.
Result<DosPath> resolve_path(std::string_view path, int current_drive,
                             const std::function<std::string(int)>& current_dir,
                             bool allow_wildcards = false, int drive_count = 3);

// "\HV\SUB" as components; "\" gives none.
DrivePath split_directory(std::string_view dir);
// Components as "\HV\SUB"; none gives "\".
std::string join_directory(const DrivePath& components);

}  // namespace dos
