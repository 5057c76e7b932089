#include "ziplib/unshrink.h"

#include <vector>

namespace ziplib {
namespace {

constexpr int control_code = 256;
constexpr int first_free = 257;
constexpr int table_size = 8192;  // every code of 13 bits
constexpr int widest = 13;

// The string table: each code above 256 is a shorter string (its prefix code) and one
// byte more. A cleared code keeps its prefix and byte until it is given again, as the
// compressor's table does.
struct Table {
  std::vector<int16_t> prefix = std::vector<int16_t>(table_size, 0);
  std::vector<uint8_t> last = std::vector<uint8_t>(table_size, 0);
  std::vector<bool> used = std::vector<bool>(table_size, false);
  int next = first_free;  // the lowest unused code, table_size when full

  void take_next() {
    used[static_cast<size_t>(next)] = true;
    while (next < table_size && used[static_cast<size_t>(next)]) ++next;
  }

  // Frees every code that no other code extends; those that become leaves only by this
  // clearing stay.
  void clear_leaves() {
    std::vector<bool> extended(table_size, false);
    for (int k = first_free; k < table_size; ++k)
      if (used[static_cast<size_t>(k)] && prefix[static_cast<size_t>(k)] >= first_free)
        extended[static_cast<size_t>(prefix[static_cast<size_t>(k)])] = true;
    for (int k = first_free; k < table_size; ++k)
      if (!extended[static_cast<size_t>(k)]) used[static_cast<size_t>(k)] = false;
    next = first_free;
    while (next < table_size && used[static_cast<size_t>(next)]) ++next;
  }
};

}  // namespace

DecodeError unshrink(BitReader& bits, uint64_t size, const ByteSink& sink) {
  WindowOutput out(size, 1, sink);
  Table table;
  std::vector<uint8_t> string(table_size);  // one code's bytes, last first
  int width = 9;
  int previous = -1;  // the code before this one; none at the start
  while (!out.full()) {
    int code = static_cast<int>(bits.bits(width));
    if (bits.overrun()) return DecodeError::truncated;
    if (code == control_code) {
      uint32_t what = bits.bits(width);
      if (bits.overrun()) return DecodeError::truncated;
      if (what == 1 && width < widest) {
        ++width;
      } else if (what == 2) {
        table.clear_leaves();
      } else {
        return DecodeError::bad_control;
      }
      continue;
    }
    // The code's string; a code not yet in the table can only be the one about to be
    // made from the previous string and that string's first byte.
    int walk = code;
    bool previous_again = false;
    if (code >= first_free && !table.used[static_cast<size_t>(code)]) {
      if (previous < 0 || code != table.next) return DecodeError::bad_code;
      walk = previous;
      previous_again = true;
    }
    size_t length = 0;
    while (walk >= first_free) {
      // A prefix chain longer than the table is a loop that only damage makes.
      if (length == string.size()) return DecodeError::bad_code;
      string[length++] = table.last[static_cast<size_t>(walk)];
      walk = table.prefix[static_cast<size_t>(walk)];
    }
    if (walk == control_code || length == string.size()) return DecodeError::bad_code;
    string[length++] = static_cast<uint8_t>(walk);
    const uint8_t first = static_cast<uint8_t>(walk);
    if (previous >= 0 && table.next < table_size) {
      table.prefix[static_cast<size_t>(table.next)] = static_cast<int16_t>(previous);
      table.last[static_cast<size_t>(table.next)] = first;
      table.take_next();
    }
    for (size_t k = length; k-- > 0 && !out.full();)
      if (!out.put(string[k])) return DecodeError::sink_refused;
    if (previous_again && !out.full() && !out.put(first)) return DecodeError::sink_refused;
    previous = code;
  }
  return out.flush() ? DecodeError::none : DecodeError::sink_refused;
}

DecodeError unshrink(std::span<const uint8_t> in, uint64_t size, const ByteSink& sink) {
  BitReader bits(in);
  return unshrink(bits, size, sink);
}

}  // namespace ziplib
