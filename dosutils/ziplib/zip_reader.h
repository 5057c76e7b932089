// Reads a zipfile through libzip, the zipfile itself read through an InputStream
// (a DOS file of our PC, or memory in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "ziplib/byte_stream.h"
#include "ziplib/zip_writer.h"

typedef struct zip zip_t;

namespace ziplib {

// Where an entry's headers stand in the file.
struct EntryPlace {
  uint64_t local = 0;    // its local header
  uint64_t central = 0;  // its central header
  uint32_t length = 0;   // of the central header
  uint16_t flags = 0;
};

// Takes each piece of an entry's data; false stops the reading (the sink's own
// failure, a full disk say).
using DataSink = std::function<bool(const void* data, size_t count)>;

class ZipReader {
 public:
  ~ZipReader();
  ZipReader(ZipReader&& other) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ZipReader& operator=(ZipReader&&) = delete;
  // Opens the zipfile, or says why not ("not a zipfile", "the zipfile is damaged").
  // `in` must outlive the reader. `check`: every local header is compared with the
  // central directory (a second reader of a zipfile already checked can skip it).
  // Bytes in front of the first entry and after the end record are no damage, as
  // Info-ZIP's unzip reads them: the zipfile is found where its end record says.
  static dos::Result<ZipReader, std::string> open(InputStream& in, bool check = true);

  // The entries in central-directory order; offset holds libzip's index.
  const std::vector<EntryInfo>& entries() const { return entries_; }
  bool encrypted(size_t i) const { return encrypted_[i]; }
  // Whether read_data() knows the entry's compression method.
  bool method_supported(size_t i) const;

  // Bytes of the file before its first entry (a self-extractor's program, data put in
  // front) and after its end record and comment (a transfer's padding, junk).
  uint64_t leading_bytes() const { return leading_; }
  uint64_t trailing_bytes() const { return trailing_; }
  // The zipfile's comment, as stored.
  const std::string& comment() const { return comment_; }
  // The leading bytes, as they are.
  dos::Result<void, std::string> copy_leading(const DataSink& sink);
  // The entry as it stands in the file, its local header, data and data descriptor,
  // to be put unchanged into a new zipfile, and its central header as it stands (for
  // EntryInfo::central_record; nullopt when the file cannot be read).
  dos::Result<void, std::string> copy_entry(size_t i, const DataSink& sink);
  std::optional<std::string> central_record(size_t i);

  // The entry's data as stored (still compressed), for copying it unchanged.
  dos::Result<void, std::string> read_raw(size_t i, const DataSink& sink);
  // The entry's data uncompressed, its CRC checked at the end: every method libzip
  // reads, and Shrink, Reduce, Implode and Deflate64 through our own decoders.
  dos::Result<void, std::string> read_data(size_t i, const DataSink& sink);

 private:
  ZipReader() = default;
  dos::Result<void, std::string> read(size_t i, uint32_t flags, const DataSink& sink);
  dos::Result<void, std::string> read_decoded(size_t i, const DataSink& sink);
  std::string inflate_error(size_t i);
  dos::Result<void, std::string> copy_bytes(uint64_t from, uint64_t count, const DataSink& sink);

  zip_t* archive_ = nullptr;
  InputStream* in_ = nullptr;
  std::vector<EntryInfo> entries_;
  std::vector<bool> encrypted_;
  std::vector<EntryPlace> records_;
  uint64_t cd_position_ = 0, cd_size_ = 0;  // the central directory in the file
  std::string central_directory_;  // read by central_record()  // where each entry's headers are in
                                   // the file
  uint64_t leading_ = 0, trailing_ = 0;
  std::string comment_;
  // The read buffer, made once for all entries: one per entry cost a fresh 256 KB
  // mapping, zeroed, for every small file of a zipfile.
  std::vector<char> buffer_;
};

}  // namespace ziplib
