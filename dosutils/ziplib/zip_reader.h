// Reads a zipfile through libzip, the zipfile itself read through an InputStream
// (a DOS file of our PC, or memory in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "zip_writer.h"

typedef struct zip zip_t;

namespace ziplib {

// Takes each piece of an entry's data; false stops the reading (the sink's own
// failure, a full disk say).
using DataSink = std::function<bool(const void* data, size_t count)>;

class ZipReader {
 public:
  ~ZipReader();
  // Opens the zipfile; on failure `error` says why ("not a zipfile", "damaged: ...").
  // `in` must outlive the reader. `check`: every local header is compared with the
  // central directory (a second reader of a zipfile already checked can skip it).
  static std::unique_ptr<ZipReader> open(InputStream& in, std::string& error,
                                         bool check = true);

  // The entries in central-directory order; offset holds libzip's index.
  const std::vector<EntryInfo>& entries() const { return entries_; }
  bool encrypted(size_t i) const { return encrypted_[i]; }

  // The entry's data as stored (still compressed), for copying it unchanged.
  bool read_raw(size_t i, const DataSink& sink, std::string& error);
  // The entry's data uncompressed, its CRC checked at the end.
  bool read_data(size_t i, const DataSink& sink, std::string& error);

 private:
  ZipReader() = default;
  bool read(size_t i, uint32_t flags, const DataSink& sink, std::string& error);
  std::string inflate_error(size_t i);

  zip_t* archive_ = nullptr;
  std::vector<EntryInfo> entries_;
  std::vector<bool> encrypted_;
  std::string last_error_;
};

}  // namespace ziplib
