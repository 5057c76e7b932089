#include "ziplib/inflate64.h"

#include <array>
#include <vector>

namespace ziplib {
namespace {

constexpr int longest_code = 15;

// A canonical Huffman code as a table over the next 15 bits of the stream: each entry
// holds its symbol << 4 | the code's length, 0 where no code leads.
class Huffman {
 public:
  // False for lengths that oversubscribe the code. An incomplete code is taken (a lone
  // distance code is allowed); a path it lacks is found when it is met.
  bool build(const uint8_t* lengths, int symbols) {
    std::array<int, longest_code + 1> count{};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= longest_code; ++len) {
      left = (left << 1) - count[static_cast<size_t>(len)];
      if (left < 0) return false;
    }
    std::array<uint32_t, longest_code + 2> next{};
    uint32_t code = 0;
    for (int len = 1; len <= longest_code; ++len) {
      code = (code + static_cast<uint32_t>(count[static_cast<size_t>(len) - 1])) << 1;
      next[static_cast<size_t>(len)] = code;
    }
    table_.assign(size_t{1} << longest_code, 0);
    for (int s = 0; s < symbols; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      uint32_t c = next[static_cast<size_t>(len)]++;
      uint32_t reversed = 0;
      for (int k = 0; k < len; ++k) reversed |= ((c >> k) & 1) << (len - 1 - k);
      for (uint32_t i = reversed; i < table_.size(); i += 1u << len)
        table_[i] = static_cast<uint16_t>(s << 4 | len);
    }
    return true;
  }

  // The next symbol, or -1 for a path the code lacks.
  int decode(BitReader& bits) const {
    uint16_t entry = table_[bits.peek(longest_code)];
    if (entry == 0) return -1;
    bits.skip(entry & 15);
    return entry >> 4;
  }

 private:
  std::vector<uint16_t> table_;
};

struct Base {
  uint32_t base;
  int extra;
};

// Length codes 257 to 285; 285 is Deflate64's own.
constexpr std::array<Base, 29> length_codes = {{
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {3, 16},
}};

// Distance codes 0 to 31; 30 and 31 reach into the second 32 KB.
constexpr std::array<Base, 32> distance_codes = {{
    {1, 0},      {2, 0},      {3, 0},      {4, 0},      {5, 1},     {7, 1},     {9, 2},
    {13, 2},     {17, 3},     {25, 3},     {33, 4},     {49, 4},    {65, 5},    {97, 5},
    {129, 6},    {193, 6},    {257, 7},    {385, 7},    {513, 8},   {769, 8},   {1025, 9},
    {1537, 9},   {2049, 10},  {3073, 10},  {4097, 11},  {6145, 11}, {8193, 12}, {12289, 12},
    {16385, 13}, {24577, 13}, {32769, 14}, {49153, 14},
}};

// The order in which the code lengths of the code-length code are stored.
constexpr std::array<int, 19> length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

// Reads a dynamic block's two codes.
DecodeError read_codes(BitReader& bits, Huffman& literal, Huffman& distance) {
  const int literals = static_cast<int>(bits.bits(5)) + 257;
  const int distances = static_cast<int>(bits.bits(5)) + 1;
  const int code_lengths = static_cast<int>(bits.bits(4)) + 4;
  if (bits.overrun()) return DecodeError::truncated;
  if (literals > 286) return DecodeError::bad_tables;
  std::array<uint8_t, 19> cl{};
  for (int k = 0; k < code_lengths; ++k)
    cl[static_cast<size_t>(length_order[static_cast<size_t>(k)])] =
        static_cast<uint8_t>(bits.bits(3));
  Huffman lengths_code;
  if (!lengths_code.build(cl.data(), 19)) return DecodeError::bad_tables;
  std::array<uint8_t, 286 + 32> lengths{};
  for (int k = 0; k < literals + distances;) {
    int symbol = lengths_code.decode(bits);
    if (bits.overrun()) return DecodeError::truncated;
    if (symbol < 0) return DecodeError::bad_tables;
    int repeat = 1;
    uint8_t value = static_cast<uint8_t>(symbol);
    if (symbol == 16) {
      if (k == 0) return DecodeError::bad_tables;  // nothing to repeat
      value = lengths[static_cast<size_t>(k) - 1];
      repeat = 3 + static_cast<int>(bits.bits(2));
    } else if (symbol == 17) {
      value = 0;
      repeat = 3 + static_cast<int>(bits.bits(3));
    } else if (symbol == 18) {
      value = 0;
      repeat = 11 + static_cast<int>(bits.bits(7));
    }
    if (bits.overrun()) return DecodeError::truncated;
    if (k + repeat > literals + distances) return DecodeError::bad_tables;
    while (repeat-- > 0) lengths[static_cast<size_t>(k++)] = value;
  }
  if (lengths[256] == 0) return DecodeError::bad_tables;  // no end of block
  if (!literal.build(lengths.data(), literals) ||
      !distance.build(lengths.data() + literals, distances))
    return DecodeError::bad_tables;
  return DecodeError::none;
}

}  // namespace

DecodeError inflate64(BitReader& bits, uint64_t size, const ByteSink& sink) {
  WindowOutput out(size, 65536, sink);
  Huffman literal, distance;
  bool last = false;
  while (!last) {
    last = bits.bits(1);
    const uint32_t type = bits.bits(2);
    if (bits.overrun()) return DecodeError::truncated;
    if (type == 0) {
      bits.align();
      const uint32_t length = bits.bits(16), check = bits.bits(16);
      if (bits.overrun()) return DecodeError::truncated;
      if ((length ^ 0xFFFF) != check) return DecodeError::bad_block;
      for (uint32_t k = 0; k < length; ++k) {
        uint8_t b = static_cast<uint8_t>(bits.bits(8));
        if (bits.overrun()) return DecodeError::truncated;
        if (out.full()) return DecodeError::too_long;
        if (!out.put(b)) return DecodeError::sink_refused;
      }
      continue;
    }
    if (type == 3) return DecodeError::bad_block;
    if (type == 1) {
      std::array<uint8_t, 288 + 32> fixed{};
      for (int k = 0; k < 288; ++k)
        fixed[static_cast<size_t>(k)] = k < 144 ? 8 : k < 256 ? 9 : k < 280 ? 7 : 8;
      for (int k = 288; k < 320; ++k) fixed[static_cast<size_t>(k)] = 5;
      literal.build(fixed.data(), 288);
      distance.build(fixed.data() + 288, 32);
    } else if (DecodeError e = read_codes(bits, literal, distance); e != DecodeError::none) {
      return e;
    }
    for (;;) {
      const int symbol = literal.decode(bits);
      if (bits.overrun()) return DecodeError::truncated;
      if (symbol < 0) return DecodeError::bad_code;
      if (symbol < 256) {
        if (out.full()) return DecodeError::too_long;
        if (!out.put(static_cast<uint8_t>(symbol))) return DecodeError::sink_refused;
        continue;
      }
      if (symbol == 256) break;
      if (symbol > 285) return DecodeError::bad_code;
      const Base& l = length_codes[static_cast<size_t>(symbol - 257)];
      const uint64_t length = l.base + bits.bits(l.extra);
      const int d = distance.decode(bits);
      if (bits.overrun()) return DecodeError::truncated;
      if (d < 0) return DecodeError::bad_code;
      const Base& dc = distance_codes[static_cast<size_t>(d)];
      const size_t back = dc.base + bits.bits(dc.extra);
      if (bits.overrun()) return DecodeError::truncated;
      if (back > out.written()) return DecodeError::bad_distance;
      if (length > out.room()) return DecodeError::too_long;
      if (!out.copy(back, length)) return DecodeError::sink_refused;
    }
  }
  if (!out.full()) return DecodeError::truncated;
  return out.flush() ? DecodeError::none : DecodeError::sink_refused;
}

DecodeError inflate64(std::span<const uint8_t> in, uint64_t size, const ByteSink& sink) {
  BitReader bits(in);
  return inflate64(bits, size, sink);
}

}  // namespace ziplib
