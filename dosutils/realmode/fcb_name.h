// INT 21h/29h: a file name from a command line into the drive, name and extension
// fields of a file control block, as DOS fills the two FCBs of a new program's PSP.
#pragma once

#include <cstdint>
#include <string_view>

namespace realmode {

struct FcbName {
  uint8_t drive = 0;   // 0 the current drive, 1 = A:
  char name[11];       // eight and three, blank-filled, upper case; "*" became "?"
  uint8_t result = 0;  // AL: 0 no wildcards, 1 wildcards, 0xFF invalid drive
  size_t used = 0;     // characters of the text taken
};

// `flags` as AL of INT 21h/29h: bit 0 skips leading separators; bits 1-3 keep the
// drive, name and extension fields that are not in the text (`keep` holds them).
// `drive_exists` says whether a drive number (0 = A:) is there.
FcbName parse_fcb_name(std::string_view text, uint8_t flags, const FcbName& keep,
                       bool (*drive_exists)(int));

}  // namespace realmode
