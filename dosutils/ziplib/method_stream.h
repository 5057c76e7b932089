// What the decoders of the methods libzip does not read share: a bit reader over the
// compressed bytes, an output that keeps a window for matches and hands the data on in
// pieces, never past the entry's size, and the errors they name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ziplib {

// Takes each piece of the data; false stops the decoding (the sink's own failure).
using ByteSink = std::function<bool(const void* data, size_t count)>;

enum class DecodeError {
  none,
  truncated,     // the compressed data ends before the entry's size is reached
  too_long,      // the data goes on past the entry's size
  bad_code,      // a code that the tables do not hold
  bad_control,   // a control code of unknown meaning
  bad_tables,    // the tables at the start of the data do not hold together
  bad_distance,  // a match that reaches back past the start or the window
  bad_block,     // a block of a reserved type, or a stored block's length check fails
  sink_refused,  // the output took no more
};

// The error as a phrase for a message line ("the compressed data ends too early").
std::string decode_message(DecodeError e);

// The next piece of a stream read in pieces; an empty one at its end.
using ByteSource = std::function<std::span<const uint8_t>()>;

// Reads bits least significant first, as every method of the ZIP format packs them,
// from one span or from pieces that a source gives as they are needed (so an entry of
// any size is decoded in little memory). Past the end it gives zero bits and counts
// them, so a decoder checks overrun() once per symbol instead of at every read; it
// never reads outside what it was given.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in), given_(in.size()), ended_(true) {}
  explicit BitReader(ByteSource source) : source_(std::move(source)) {}

  // The next `n` bits (0 to 32) without taking them.
  uint32_t peek(int n) {
    fill(n);
    return n == 0 ? 0 : static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    fill(n);
    buffer_ >>= n;
    count_ -= n;
    consumed_ += static_cast<uint64_t>(n);
  }
  uint32_t bits(int n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Drops the bits up to the next byte boundary.
  void align() { skip(count_ % 8); }
  // Whether more bits were taken than the data holds.
  bool overrun() const { return ended_ && consumed_ > given_ * 8; }

 private:
  void fill(int n) {
    while (count_ < n) {
      uint64_t byte = 0;
      if (next_ < in_.size()) {
        byte = in_[next_++];
      } else if (!ended_) {
        in_ = source_();
        next_ = 0;
        given_ += in_.size();
        ended_ = in_.empty();
        continue;
      }
      buffer_ |= byte << count_;
      count_ += 8;
    }
  }

  ByteSource source_;
  std::span<const uint8_t> in_;
  size_t next_ = 0;  // the next byte of in_ to load; past the end loads zeros
  uint64_t given_ = 0;
  bool ended_ = false;
  uint64_t buffer_ = 0;
  int count_ = 0;
  uint64_t consumed_ = 0;
};

// The decoded data: a circular buffer at least as large as the window, handed to the
// sink each time it fills and at the end. Bytes before the start read as zeros, as the
// older methods define them.
class WindowOutput {
 public:
  WindowOutput(uint64_t size, size_t window, const ByteSink& sink);

  uint64_t size() const { return size_; }
  uint64_t written() const { return written_; }
  bool full() const { return written_ == size_; }
  uint64_t room() const { return size_ - written_; }

  // One byte; false when the sink refused. The caller checks full() first.
  bool put(uint8_t b) {
    buffer_[at_] = b;
    ++written_;
    if (++at_ == buffer_.size()) return flush();
    return true;
  }
  // Copies `length` bytes from `distance` back (1 up to the window), at most up to
  // the entry's size; false when the sink refused.
  bool copy(size_t distance, uint64_t length);
  // The byte `distance` back (1 = the last one written).
  uint8_t back(size_t distance) const {
    return buffer_[(at_ + buffer_.size() - distance) & (buffer_.size() - 1)];
  }
  // Hands on what is not yet handed on; false when the sink refused.
  bool flush();

 private:
  uint64_t size_;
  const ByteSink& sink_;
  std::vector<uint8_t> buffer_;  // a power of two in size
  size_t at_ = 0;                // where the next byte goes
  size_t handed_ = 0;            // bytes of buffer_ from 0 already given to the sink
  uint64_t written_ = 0;
};

}  // namespace ziplib
