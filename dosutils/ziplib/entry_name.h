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

}  // namespace ziplib
