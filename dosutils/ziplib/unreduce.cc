/*
 * Undoes two layers in one pass. Follower sets are read first, then each inner byte comes either
 * whole or as an index into the set of the byte before it. A four-state machine turns those bytes
 * into literals and matches until the output is full.
 */
#include "ziplib/unreduce.h"

#include <array>

namespace ziplib {
namespace {

constexpr uint8_t dle = 144;

// Bits of an index into a follower set of `n` bytes (n from 1 to 32).
int index_bits(int n) {
  // Starts at 1, so a set of one byte still costs an index bit; n = 5 gives 3.
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

}  // namespace

DecodeError unreduce(BitReader& bits, int factor, uint64_t size, const ByteSink& sink) {
  if (factor < 1 || factor > 4) return DecodeError::bad_tables;
  WindowOutput out(size, 4096, sink);
  if (size == 0) return DecodeError::none;
  // The follower sets, stored from byte 255 down to byte 0.
  std::array<std::array<uint8_t, 32>, 256> followers{};
  std::array<int, 256> count{};
  for (int j = 255; j >= 0; --j) {
    count[static_cast<size_t>(j)] = static_cast<int>(bits.bits(6));
    if (count[static_cast<size_t>(j)] > 32) return DecodeError::bad_tables;
    for (int k = 0; k < count[static_cast<size_t>(j)]; ++k)
      followers[static_cast<size_t>(j)][static_cast<size_t>(k)] =
          static_cast<uint8_t>(bits.bits(8));
  }
  if (bits.overrun()) return DecodeError::truncated;

  uint8_t last = 0;  // the last byte of the inner stream, which picks the follower set
  const int length_bits = 8 - factor;
  const uint32_t length_mask = (1u << length_bits) - 1;
  int state = 0;
  uint32_t value = 0, length = 0;
  while (!out.full()) {
    const int n = count[last];
    uint8_t c;
    // An empty set has no flag bit: the byte follows directly.
    if (n == 0 || bits.bits(1)) {
      c = static_cast<uint8_t>(bits.bits(8));
    } else {
      uint32_t i = bits.bits(index_bits(n));
      // With n = 5, three bits can also give 5 to 7, which name no follower.
      if (i >= static_cast<uint32_t>(n)) return DecodeError::bad_code;
      c = followers[last][i];
    }
    if (bits.overrun()) return DecodeError::truncated;
    // Escape, length and distance bytes count here too, not just output bytes.
    last = c;
    switch (state) {
      case 0:
        if (c == dle) {
          state = 1;
        } else if (!out.put(c)) {
          return DecodeError::sink_refused;
        }
        break;
      case 1:
        if (c == 0) {
          if (!out.put(dle)) return DecodeError::sink_refused;
          state = 0;
        } else {
          value = c;
          length = c & length_mask;
          state = length == length_mask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        // Factor 4, value 0x2F, c = 5: distance 2 * 256 + 5 + 1 = 518; the largest, 4096, equals
        // the window.
        const size_t distance = ((value >> length_bits) << 8) + c + 1;
        if (!out.copy(distance, length + 3)) return DecodeError::sink_refused;
        state = 0;
        break;
      }
    }
  }
  return out.flush() ? DecodeError::none : DecodeError::sink_refused;
}

DecodeError unreduce(std::span<const uint8_t> in, int factor, uint64_t size, const ByteSink& sink) {
  BitReader bits(in);
  return unreduce(bits, factor, size, sink);
}

}  // namespace ziplib
