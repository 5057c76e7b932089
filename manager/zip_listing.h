// What the manager reads from a zipfile's listing (PKZIP -vbs, PKUNZIP -vb): the
// stored names of its entries, and whether each lies in the application's directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The entry names of a brief listing, as stored ("GAME/GAME.BAT"): the last column of
// the lines between the two rules of dashes.
std::vector<std::string> listed_entries(std::string_view listing);

// True when PKUNZIP -d with the target C:\ puts the stored entry into C:\NAME or
// below it: its first directory, in the DOS form PKUNZIP gives it (upper case as DOS folds it, cut
// to 8.3, controls, DEL and refused characters as "_"), is NAME's directory. A file stored at the
// root, in another directory, or with a path that leaves its place ("../X") is outside.
bool lies_in_directory(std::string_view entry, std::string_view name);

}  // namespace hv
