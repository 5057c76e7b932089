// Small encoders of the ZIP format's older methods, written for the tests from the
// format's description: they make the streams that our decoders and Info-ZIP's unzip
// must both read back byte for byte. Plain rather than clever: short searches for
// matches, codes built from counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testenc {

// Packs bits least significant first.
class BitWriter {
 public:
  void put(uint32_t value, int n) {
    for (int k = 0; k < n; ++k) {
      if (count_ == 0) out_.push_back('\0');
      if ((value >> k) & 1) out_.back() = static_cast<char>(out_.back() | (1 << count_));
      count_ = (count_ + 1) % 8;
    }
  }
  // The highest of `n` bits first, as the Shannon-Fano codes go.
  void put_code(uint32_t code, int n) {
    for (int k = n - 1; k >= 0; --k) put((code >> k) & 1, 1);
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
  int count_ = 0;
};

struct ShrinkOptions {
  // Clears the table's leaves after this many codes, besides when the table is full
  // (0: only when full).
  int clear_every = 0;
};
std::string shrink(const std::string& data, ShrinkOptions options = {});

struct ReduceOptions {
  int factor = 1;             // 1 to 4 (methods 2 to 5)
  int largest_set = 32;       // follower sets of at most this many bytes
  bool zeros_before = false;  // let matches reach before the start, into zeros
};
std::string reduce(const std::string& data, ReduceOptions options);

struct ImplodeOptions {
  bool large_window = false;  // 8 KB instead of 4 KB: general purpose flag bit 1
  bool literal_tree = false;  // three trees instead of two: flag bit 2
  bool zeros_before = false;  // let matches reach before the start, into zeros
};
std::string implode(const std::string& data, ImplodeOptions options);
// The general purpose flags that say how the data was imploded.
uint16_t implode_flags(ImplodeOptions options);

}  // namespace testenc

namespace testenc {

// A Deflate64 stream of one block with the fixed codes, made of these tokens: a
// literal byte (distance 0) or a match of `length` bytes `distance` back. Lengths above
// 258 are only Deflate64's code 285 (3 + 16 extra bits); so is any length with
// `long_code`.
struct Token {
  uint32_t length = 0;  // the byte itself for a literal
  uint32_t distance = 0;
  bool long_code = false;
};
std::string deflate64_fixed(const std::vector<Token>& tokens);

}  // namespace testenc
