#include "ziplib/deflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ziplib/zip_writer.h"

namespace ziplib {
namespace {

constexpr size_t chunk_size = 256u * 1024;
constexpr size_t window = 32u * 1024;

struct Chunk {
  std::string input;
  std::string dictionary;
  std::string output;
  bool last = false;
  bool ok = false;
};

// One chunk as a piece of a longer deflate stream: ended by a sync flush (byte
// aligned, not final) unless it is the last.
void deflate_chunk(Chunk& c, int level) {
  z_stream z{};
  // An incompressible chunk is stored: level 0 makes stored blocks.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return;
  if (!c.dictionary.empty() && level > 0)
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(c.dictionary.data()),
                         static_cast<uInt>(c.dictionary.size()));
  c.output.resize(deflateBound(&z, c.input.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(c.input.data());
  z.avail_in = static_cast<uInt>(c.input.size());
  z.next_out = reinterpret_cast<Bytef*>(c.output.data());
  z.avail_out = static_cast<uInt>(c.output.size());
  int r = deflate(&z, c.last ? Z_FINISH : Z_SYNC_FLUSH);
  c.ok = c.last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
  c.output.resize(z.total_out);
  deflateEnd(&z);
  if (c.ok && level > 0 && c.output.size() > c.input.size() + c.input.size() / 1000) {
    Chunk stored{c.input, {}, {}, c.last, false};
    deflate_chunk(stored, 0);
    if (stored.ok) c.output = std::move(stored.output);
  }
}

}  // namespace

uint32_t crc32_of(uint32_t crc, const void* data, size_t count) {
  return libdeflate_crc32(crc, data, count);
}

BufferDeflater::BufferDeflater(int level) : level_(std::clamp(level, 0, 12)) {
  if (level_ > 0) compressor_ = libdeflate_alloc_compressor(level_);
}

namespace {
constexpr int fast_parse_best = 9;
}

BufferDeflater::~BufferDeflater() {
  if (compressor_) libdeflate_free_compressor(compressor_);
  if (small_compressor_) libdeflate_free_compressor(small_compressor_);
}

uint16_t BufferDeflater::compress(const void* data, size_t count, uint32_t& crc) {
  crc = crc32_of(0, data, count);
  if (!compressor_ || count == 0) return method_stored;
  libdeflate_compressor* compressor = compressor_;
  if (level_ > fast_parse_best && count < small_file_bytes) {
    if (!small_compressor_) small_compressor_ = libdeflate_alloc_compressor(fast_parse_best);
    if (small_compressor_) compressor = small_compressor_;
  }
  size_t bound = libdeflate_deflate_compress_bound(compressor, count);
  if (output_.size() < bound) output_.resize(bound);
  // Output that would not be smaller than the input is not wanted: stored instead.
  size_t n = libdeflate_deflate_compress(compressor, data, count, output_.data(),
                                         std::min(bound, count - 1));
  if (n == 0 || n >= count) return method_stored;
  output_.resize(n);
  return method_deflated;
}

Compressed compress_buffer(const void* data, size_t count, int level) {
  BufferDeflater d(level);
  Compressed c;
  c.method = d.compress(data, count, c.crc);
  if (c.method == method_deflated)
    c.data = d.output();
  else
    c.data.assign(static_cast<const char*>(data), count);
  return c;
}

StreamResult deflate_stream(InputStream& in, const DataSink& sink, int level, unsigned threads) {
  StreamResult result;
  level = std::clamp(level, 0, 9);
  threads = std::max(1u, threads);
  std::vector<Chunk> batch(threads);
  std::string previous_tail;
  bool at_end = false;
  std::string lookahead;
  // One chunk is read ahead so that the last one is known when it is compressed.
  auto read_chunk = [&](std::string& into) -> bool {
    into.resize(chunk_size);
    size_t got = 0;
    while (got < chunk_size) {
      int64_t n = in.read(into.data() + got, chunk_size - got);
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    into.resize(got);
    return true;
  };
  if (!read_chunk(lookahead)) {
    result.read_failed = true;
    return result;
  }
  while (!at_end) {
    size_t used = 0;
    for (; used < threads && !at_end; ++used) {
      Chunk& c = batch[used];
      c.input.swap(lookahead);
      if (!read_chunk(lookahead)) {
        result.read_failed = true;
        return result;
      }
      c.last = lookahead.empty();
      at_end = c.last;
      c.dictionary = previous_tail;
      size_t tail = std::min(window, c.input.size());
      previous_tail.assign(c.input, c.input.size() - tail, tail);
      result.crc = crc32_of(result.crc, c.input.data(), c.input.size());
      result.size += c.input.size();
    }
    std::vector<std::thread> workers;
    for (size_t i = 1; i < used; ++i)
      workers.emplace_back(deflate_chunk, std::ref(batch[i]), level);
    deflate_chunk(batch[0], level);
    for (auto& t : workers) t.join();
    for (size_t i = 0; i < used; ++i) {
      if (!batch[i].ok) return result;
      if (!sink(batch[i].output.data(), batch[i].output.size())) return result;
      result.compressed_size += batch[i].output.size();
    }
  }
  result.ok = true;
  return result;
}

}  // namespace ziplib
