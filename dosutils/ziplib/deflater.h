// Compression of one file's data: whole small files at once (libdeflate), big files
// in chunks compressed side by side on every core (zlib, each chunk primed with the
// 32 KB before it), so memory stays a few buffers per core whatever the file size.
#pragma once

#include <cstdint>
#include <string>

#include "ziplib/byte_stream.h"
#include "ziplib/zip_reader.h"

struct libdeflate_compressor;

namespace ziplib {

struct Compressed {
  uint16_t method = 0;  // method_stored or method_deflated
  uint32_t crc = 0;
  std::string data;
};

// Deflates `data` at `level` (0 stores; 1..12); stores when deflate would not shrink it.
// The levels above 9 search for the best parse, eight times the work of level 9; on a
// file of less than small_file_bytes that wins 0.1 to 0.5% of its size, so such a file
// is deflated at 9 whatever higher level was asked.
constexpr size_t small_file_bytes = 4096;
Compressed compress_buffer(const void* data, size_t count, int level);

// The same for one thread that compresses file after file: the compressor and the
// output buffer are made once and kept, so memory stays what one file needs.
class BufferDeflater {
 public:
  explicit BufferDeflater(int level);
  ~BufferDeflater();
  BufferDeflater(const BufferDeflater&) = delete;
  BufferDeflater& operator=(const BufferDeflater&) = delete;
  // Gives the method and CRC; the bytes to store are output() for method_deflated,
  // else `data` itself.
  uint16_t compress(const void* data, size_t count, uint32_t& crc);
  const std::string& output() const { return output_; }

 private:
  int level_;
  libdeflate_compressor* compressor_ = nullptr;
  libdeflate_compressor* small_compressor_ = nullptr;  // level 9, for small files
  std::string output_;
};

struct StreamResult {
  bool ok = false;
  bool read_failed = false;  // else the sink refused (a full disk)
  uint32_t crc = 0;
  uint64_t size = 0;
  uint64_t compressed_size = 0;
};

// Deflates everything `in` gives from its current position into `sink`, `threads`
// chunks at a time. zlib's levels: 0 stores, 1..9; higher levels are taken as 9.
StreamResult deflate_stream(InputStream& in, const DataSink& sink, int level, unsigned threads);

// The CRC-32 of ZIP files, continued from `crc`.
uint32_t crc32_of(uint32_t crc, const void* data, size_t count);

}  // namespace ziplib
