// Writes a plain ZIP file: local headers, the data, the central directory and the end
// records; ZIP64 records only for a size, an offset or a count that needs them.
// Entries may be written in any order; the central directory lists them in the order
// the caller gives to finish().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ziplib/byte_stream.h"

namespace ziplib {

inline constexpr uint16_t method_stored = 0;
inline constexpr uint16_t method_deflated = 8;
// Bits 1 and 2 of the flags of a deflated entry: how hard the deflater tried.
inline constexpr uint16_t flag_maximum = 0x0002;
inline constexpr uint16_t flag_fast = 0x0004;
inline constexpr uint16_t flag_super_fast = 0x0006;
inline constexpr uint16_t flag_data_descriptor = 0x0008;  // CRC and sizes after the data
inline constexpr uint16_t flag_utf8 = 0x0800;             // the name is UTF-8

// Those bits for a level of libdeflate's scale (PKZIP's -es 1, -ef 3, -en 6, -ex 10);
// 0 for level 0, which stores.
uint16_t deflate_flags(int level);

enum class TimePrecision : uint8_t { dos, seconds, exact };

struct EntryInfo {
  std::string name;          // stored name: "/" between directories, CP437 bytes
  uint16_t dos_date = 0x21;  // 1980-01-01
  uint16_t dos_time = 0;
  uint8_t attributes = 0;  // DOS attributes; a directory entry has attr::directory
  uint16_t method = method_stored;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t offset = 0;  // of the local header; set by the writer
  // The modification time in UTC, where the entry records one besides its DOS time:
  // `exact` in 100 ns steps (the NTFS time field, which 7-Zip reads), `seconds`
  // (the extended timestamp field of Info-ZIP). The writer stores both fields for an
  // exact time.
  TimePrecision precision = TimePrecision::dos;
  int64_t utc_ns = 0;  // nanoseconds since 1970-01-01 00:00 UTC
  // The central header of an entry copied from another zipfile, as it stands there
  // (ZipReader::central_record). The writer writes it again unchanged but for the local
  // header's offset; empty for an entry the writer makes.
  std::string central_record;
};

class ZipWriter {
 public:
  // `zip64_limit`: values from this up go into ZIP64 fields (0xFFFFFFFF in a real
  // zipfile; smaller in tests, to exercise those records).
  explicit ZipWriter(OutputStream& out, uint64_t zip64_limit = 0xFFFFFFFFu);

  // A whole entry whose data (already compressed) is at hand. Sets e.offset; the
  // entry's headers are the writer's (e.central_record is cleared), as with begin_entry.
  bool add(EntryInfo& e, const void* data, size_t count);

  // An entry written in pieces: the local header with e.size known and the rest
  // filled in by finish_entry, which writes them back into the header.
  bool begin_entry(EntryInfo& e);
  bool write_data(const void* data, size_t count);
  bool finish_entry(const EntryInfo& e);
  // Throws away the entry begun last: the next entry takes its place.
  void abandon_entry();

  // An entry copied from another zipfile as it stood there (e.central_record set):
  // its local header, data and data descriptor follow through write_data.
  bool begin_copy(EntryInfo& e);

  // The zipfile's comment, written in the end record (at most 65,535 bytes).
  void set_comment(std::string comment) { comment_ = std::move(comment); }

  // The central directory in `order` and the end records.
  bool finish(const std::vector<EntryInfo>& order);

  uint64_t position() const { return position_; }

 private:
  bool put(const std::string& bytes);
  std::string local_header(const EntryInfo& e, bool zip64) const;

  OutputStream& out_;
  uint64_t limit_;
  uint64_t position_ = 0;
  uint64_t entry_start_ = 0;
  bool entry_zip64_ = false;
  std::string comment_;
};

// Nanoseconds since 1970 UTC of an NTFS time (100 ns steps since 1601 UTC).
int64_t utc_ns_of_filetime(uint64_t filetime);

}  // namespace ziplib
