// Which is newer: a file on the disk, or the zipfile's entry for it. PKZIP decides by
// it what to store and what -m may remove, PKUNZIP what to replace.
//
// The times are compared at the precision the entry keeps: its exact UTC time (100 ns
// steps) when it has one, its UTC seconds (Info-ZIP's field), else its DOS time (local,
// two-second steps). A later time on one side makes that side newer. Equal times do
// not yet mean the same file: a file of another size is changed, and where the entry's
// time is coarser than the host's, so is one whose CRC differs (written in the same
// two seconds, or after the clock was set back to the same DOS time).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ziplib/zip_writer.h"

namespace ziplib {

struct FileFacts {
  int64_t utc_ns = 0;     // the host's modification time
  uint16_t dos_date = 0;  // the same as DOS shows it
  uint16_t dos_time = 0;
  uint64_t size = 0;
};

enum class Newer {
  file,     // the file holds content the entry does not
  neither,  // the entry holds exactly the file's content
  entry,    // the entry is newer than the file
};

// `file_crc` reads the file and gives its CRC-32 (nullopt when it cannot be read); it
// is called only when the times are equal at a precision coarser than the entry's
// exact one and the sizes agree. A file that cannot be read counts as changed, so
// that its own read error is the one reported.
Newer which_is_newer(const EntryInfo& entry, const FileFacts& file,
                     const std::function<std::optional<uint32_t>()>& file_crc);

}  // namespace ziplib
