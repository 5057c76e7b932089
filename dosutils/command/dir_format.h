// The lines of a DIR listing, in the layout DOS users know.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_types.h"

namespace shell {

// 1457664 -> "1,457,664".
std::string group_thousands(uint64_t n);

// "GAME     ZIP        12,345 12-20-26   9:49p" and
// "SUB          <DIR>         12-20-26   9:49p".
std::string dir_entry_line(const std::string& name, bool directory, uint64_t size,
                           const dos::DateTime& time);
// "GAME.ZIP" in the 16-character columns of DIR /W; "[SUB]" for a directory.
std::string dir_wide_cell(const std::string& name, bool directory);
// "        2 file(s)         12,345 bytes"
std::string dir_totals_line(uint64_t files, uint64_t bytes);
// "                      1,457,664 bytes free"
std::string dir_free_line(uint64_t free_bytes);

}  // namespace shell
