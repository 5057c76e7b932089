#include "ziplib/explode.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace ziplib {
namespace {

// A Shannon-Fano tree as a binary tree walked a bit at a time: the trees are small and
// so are the entries of the years they were written in.
class ShannonFano {
 public:
  // Reads a tree of `symbols` codes: a byte giving the bytes that follow, less one,
  // then bytes of (codes of one length, less one) << 4 | (that length, less one).
  DecodeError read(BitReader& bits, int symbols) {
    std::vector<int> lengths;
    const int bytes = static_cast<int>(bits.bits(8)) + 1;
    for (int k = 0; k < bytes; ++k) {
      uint32_t b = bits.bits(8);
      int count = static_cast<int>(b >> 4) + 1, length = static_cast<int>(b & 15) + 1;
      if (static_cast<int>(lengths.size()) + count > symbols) return DecodeError::bad_tables;
      lengths.insert(lengths.end(), static_cast<size_t>(count), length);
    }
    if (bits.overrun()) return DecodeError::truncated;
    if (static_cast<int>(lengths.size()) != symbols) return DecodeError::bad_tables;
    return build(lengths);
  }

  // The next symbol, or -1 for a path the tree does not hold (or data that ran out).
  int decode(BitReader& bits) const {
    int node = 0;
    for (;;) {
      int next = nodes_[static_cast<size_t>(node)][bits.bits(1)];
      if (next == absent || bits.overrun()) return -1;
      if (next < 0) return leaf_symbol(next);
      node = next;
    }
  }

 private:
  static constexpr int absent = 0;  // node 0 is the root: no node leads back to it
  static int leaf(int symbol) { return -1 - symbol; }
  static int leaf_symbol(int value) { return -1 - value; }

  // The codes as the format describes them: lengths sorted, shortest first, keeping
  // the stored order among equal lengths; from the last (longest) back to the first,
  // each code is the one before plus a step of 2^(16 - its length), from 0 up.
  DecodeError build(const std::vector<int>& lengths) {
    std::vector<int> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return lengths[static_cast<size_t>(a)] < lengths[static_cast<size_t>(b)];
    });
    nodes_.assign(1, {absent, absent});
    uint32_t code = 0, step = 0;
    int last_length = 0;
    for (size_t k = order.size(); k-- > 0;) {
      const int symbol = order[k];
      const int length = lengths[static_cast<size_t>(symbol)];
      code += step;
      if (length != last_length) {
        last_length = length;
        step = 1u << (16 - length);
      }
      if (code >= 0x10000) return DecodeError::bad_tables;  // more codes than fit
      if (!insert(code >> (16 - length), length, symbol)) return DecodeError::bad_tables;
    }
    return DecodeError::none;
  }

  // Puts `symbol` at the path of `length` bits of `code`, the highest bit first; false
  // where another code is a prefix of it or it of another.
  bool insert(uint32_t code, int length, int symbol) {
    int node = 0;
    for (int k = length - 1; k >= 0; --k) {
      int& next = nodes_[static_cast<size_t>(node)][(code >> k) & 1];
      if (next < 0) return false;
      if (k == 0) {
        if (next != absent) return false;
        next = leaf(symbol);
        return true;
      }
      if (next == absent) {
        next = static_cast<int>(nodes_.size());
        nodes_.push_back({absent, absent});  // invalidates `next`, used no more
      }
      node = nodes_[static_cast<size_t>(node)][(code >> k) & 1];
    }
    return false;
  }

  std::vector<std::array<int, 2>> nodes_;
};

}  // namespace

DecodeError explode(BitReader& bits, uint16_t flags, uint64_t size, const ByteSink& sink) {
  const bool large = flags & flag_implode_8k;
  const bool literal_tree = flags & flag_implode_literal_tree;
  WindowOutput out(size, large ? 8192 : 4096, sink);
  if (size == 0) return DecodeError::none;
  ShannonFano literals, lengths, distances;
  if (literal_tree)
    if (DecodeError e = literals.read(bits, 256); e != DecodeError::none) return e;
  if (DecodeError e = lengths.read(bits, 64); e != DecodeError::none) return e;
  if (DecodeError e = distances.read(bits, 64); e != DecodeError::none) return e;
  const int low_bits = large ? 7 : 6;
  const int shortest = literal_tree ? 3 : 2;
  // A symbol of -1 is a path the tree lacks, or data run out: which one, overrun() says.
  auto failed = [&] { return bits.overrun() ? DecodeError::truncated : DecodeError::bad_code; };
  while (!out.full()) {
    if (bits.bits(1)) {
      int c = literal_tree ? literals.decode(bits) : static_cast<int>(bits.bits(8));
      if (c < 0) return failed();
      if (bits.overrun()) return DecodeError::truncated;
      if (!out.put(static_cast<uint8_t>(c))) return DecodeError::sink_refused;
      continue;
    }
    uint32_t low = bits.bits(low_bits);
    int high = distances.decode(bits);
    if (high < 0) return failed();
    int length = lengths.decode(bits);
    if (length < 0) return failed();
    uint32_t count = static_cast<uint32_t>(length + shortest);
    if (length == 63) count += bits.bits(8);
    if (bits.overrun()) return DecodeError::truncated;
    const size_t distance = (static_cast<size_t>(high) << low_bits | low) + 1;
    if (!out.copy(distance, count)) return DecodeError::sink_refused;
  }
  return out.flush() ? DecodeError::none : DecodeError::sink_refused;
}

DecodeError explode(std::span<const uint8_t> in, uint16_t flags, uint64_t size,
                    const ByteSink& sink) {
  BitReader bits(in);
  return explode(bits, flags, size, sink);
}

}  // namespace ziplib
