// Names inside a zipfile and names on a DOS disk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ziplib {

// The directories and file name of a stored entry name ("GAME/SUB/FILE.DAT"), "/" or
// "\" between them. nullopt, with the reason in `why`, for a name that would land
// outside the target directory: an absolute path, a drive letter, a ".." or "."
// component, a DOS device name (NUL, CON...), or no name at all.
std::optional<std::vector<std::string>> entry_components(const std::string& stored,
                                                         std::string& why);

// A component as a DOS 8.3 name: upper case as DOS folds it, the base cut to 8 and the extension to
// 3 characters, characters DOS refuses in names replaced by "_".
std::string dos_component(const std::string& component);

}  // namespace ziplib
