#include "tests/dosutils_zip/old_method_encoders.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <vector>

namespace testenc {
namespace {

struct Match {
  size_t length = 0, distance = 0;
};

// Longest matches through hash chains of three-byte strings, a few candidates deep; a
// byte before the start reads as zero where `zeros` allows such matches.
class MatchFinder {
 public:
  MatchFinder(const std::string& data, size_t window, size_t shortest, size_t longest, bool zeros)
      : d_(data),
        window_(window),
        shortest_(shortest),
        longest_(longest),
        zeros_(zeros),
        previous_(data.size(), SIZE_MAX) {}

  Match find(size_t i) {
    Match best;
    auto consider = [&](size_t distance) {
      if (distance == 0 || distance > window_) return;
      size_t n = 0;
      while (n < longest_ && i + n < d_.size() && at(i + n, distance) == d_[i + n]) ++n;
      if (n >= shortest_ && n > best.length) best = {n, distance};
    };
    if (i + 2 < d_.size()) {
      auto it = head_.find(key(i));
      for (size_t p = it == head_.end() ? SIZE_MAX : it->second, tries = 0;
           p != SIZE_MAX && i - p <= window_ && tries < 48; p = previous_[p], ++tries)
        consider(i - p);
    }
    for (size_t distance = 1; distance <= 4; ++distance) consider(distance);
    if (zeros_ && i < window_) consider(i + 1 + (i % 3));
    return best;
  }

  // Makes position i findable; every position in turn.
  void insert(size_t i) {
    if (i + 2 >= d_.size()) return;
    auto [it, fresh] = head_.try_emplace(key(i), i);
    if (!fresh) {
      previous_[i] = it->second;
      it->second = i;
    }
  }

 private:
  char at(size_t j, size_t distance) const { return j < distance ? '\0' : d_[j - distance]; }
  uint32_t key(size_t i) const {
    return static_cast<uint8_t>(d_[i]) | static_cast<uint8_t>(d_[i + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d_[i + 2])) << 16;
  }

  const std::string& d_;
  size_t window_, shortest_, longest_;
  bool zeros_;
  std::unordered_map<uint32_t, size_t> head_;
  std::vector<size_t> previous_;
};

}  // namespace

// ------------------------------------------------------------------------- Shrink

std::string shrink(const std::string& data, ShrinkOptions options) {
  constexpr int table_size = 8192, first_free = 257;
  BitWriter out;
  if (data.empty()) return out.bytes();
  std::map<uint32_t, int> codes;  // prefix << 8 | byte -> code
  std::vector<int> prefix(table_size, -1);
  std::vector<uint8_t> last(table_size, 0);
  std::vector<bool> used(table_size, false);
  int next = first_free, width = 9, emitted = 0;
  auto emit = [&](int code) {
    out.put(static_cast<uint32_t>(code), width);
    ++emitted;
  };
  // The decoder's rule: every code that no other code extends is freed, the lowest
  // free code is given next.
  auto clear_leaves = [&] {
    out.put(256, width);
    out.put(2, width);
    std::vector<bool> extended(table_size, false);
    for (int k = first_free; k < table_size; ++k)
      if (used[k] && prefix[k] >= first_free) extended[prefix[k]] = true;
    for (int k = first_free; k < table_size; ++k)
      if (used[k] && !extended[k]) {
        used[k] = false;
        codes.erase(static_cast<uint32_t>(prefix[k]) << 8 | last[k]);
      }
    next = first_free;
    while (next < table_size && used[next]) ++next;
  };
  int w = static_cast<uint8_t>(data[0]);
  for (size_t i = 1; i < data.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(data[i]);
    auto it = codes.find(static_cast<uint32_t>(w) << 8 | c);
    if (it != codes.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    // A full table is cleared at once, as PKZIP does (Info-ZIP's unzip takes no code
    // after the table is full until it is cleared). Clears at other times come right
    // after a literal, which no clearing frees.
    if (next == table_size ||
        (options.clear_every > 0 && emitted % options.clear_every == 0 && w < 256))
      clear_leaves();
    if (next < table_size) {
      prefix[next] = w;
      last[next] = c;
      used[next] = true;
      codes[static_cast<uint32_t>(w) << 8 | c] = next;
      while (next < table_size && used[next]) ++next;
      if (next >= (1 << width) && width < 13) {
        out.put(256, width);
        out.put(1, width);
        ++width;
      }
    }
    w = c;
  }
  emit(w);
  return out.bytes();
}

// ------------------------------------------------------------------------- Reduce

std::string reduce(const std::string& data, ReduceOptions options) {
  const int length_bits = 8 - options.factor;
  const size_t length_mask = (size_t{1} << length_bits) - 1;
  const size_t window = (size_t{1} << options.factor) * 256;
  const size_t longest = length_mask + 255 + 3;
  // The inner stream: bytes, DLE 0 for a DLE, DLE V [extra] C for a match.
  std::vector<uint8_t> inner;
  MatchFinder finder(data, window, 3, longest, options.zeros_before);
  for (size_t i = 0; i < data.size();) {
    Match m = finder.find(i);
    size_t len = m.length >= 3 ? m.length - 3 : 0;
    size_t high = m.length >= 3 ? (m.distance - 1) >> 8 : 0;
    // V = 0 would read as a literal DLE: a match of 3 within 256 bytes waits for a longer one.
    if (m.length >= 3 && !(high == 0 && len == 0)) {
      inner.push_back(144);
      inner.push_back(static_cast<uint8_t>(high << length_bits | std::min(len, length_mask)));
      if (len >= length_mask) inner.push_back(static_cast<uint8_t>(len - length_mask));
      inner.push_back(static_cast<uint8_t>((m.distance - 1) & 255));
      for (size_t k = 0; k < m.length; ++k) finder.insert(i + k);
      i += m.length;
      continue;
    }
    uint8_t c = static_cast<uint8_t>(data[i]);
    inner.push_back(c);
    if (c == 144) inner.push_back(0);
    finder.insert(i);
    ++i;
  }
  // The follower sets: the commonest successors of each byte in the inner stream.
  std::vector<std::array<int, 256>> counts(256);
  for (auto& c : counts) c.fill(0);
  uint8_t last = 0;
  for (uint8_t c : inner) {
    ++counts[last][c];
    last = c;
  }
  std::array<std::vector<uint8_t>, 256> sets;
  for (int j = 0; j < 256; ++j) {
    std::vector<int> order(256);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return counts[j][a] > counts[j][b]; });
    for (int k = 0; k < options.largest_set && counts[j][order[k]] > 0; ++k)
      sets[j].push_back(static_cast<uint8_t>(order[k]));
  }
  BitWriter out;
  for (int j = 255; j >= 0; --j) {
    out.put(static_cast<uint32_t>(sets[j].size()), 6);
    for (uint8_t c : sets[j]) out.put(c, 8);
  }
  auto index_bits = [](size_t n) {
    int bits = 1;
    while ((size_t{1} << bits) < n) ++bits;
    return bits;
  };
  last = 0;
  for (uint8_t c : inner) {
    const auto& set = sets[last];
    auto at = std::find(set.begin(), set.end(), c);
    if (set.empty()) {
      out.put(c, 8);
    } else if (at == set.end()) {
      out.put(1, 1);
      out.put(c, 8);
    } else {
      out.put(0, 1);
      out.put(static_cast<uint32_t>(at - set.begin()), index_bits(set.size()));
    }
    last = c;
  }
  return out.bytes();
}

// ------------------------------------------------------------------------- Implode

namespace {

// Code lengths of at most 16 bits for every symbol (each counted once more, so that each
// has a code): Huffman's, with the counts halved until the longest fits.
std::vector<int> code_lengths(std::vector<uint64_t> counts) {
  for (;;) {
    const size_t n = counts.size();
    std::vector<int> parent(2 * n, -1);
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    for (size_t s = 0; s < n; ++s) q.push({counts[s] + 1, static_cast<int>(s)});
    int next = static_cast<int>(n);
    while (q.size() > 1) {
      Node a = q.top();
      q.pop();
      Node b = q.top();
      q.pop();
      parent[a.second] = parent[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(n);
    int longest = 0;
    for (size_t s = 0; s < n; ++s) {
      int len = 0;
      for (int p = static_cast<int>(s); parent[p] >= 0; p = parent[p]) ++len;
      lengths[s] = len;
      longest = std::max(longest, len);
    }
    if (longest <= 16) return lengths;
    for (uint64_t& c : counts) c /= 2;
  }
}

// The codes of the format's description for those lengths: sorted by length, stored order
// kept among equals, from the longest back, each the one before plus 2^(16 - length).
std::vector<uint32_t> shannon_fano_codes(const std::vector<int>& lengths) {
  std::vector<int> order(lengths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0, step = 0;
  int last_length = 0;
  for (size_t k = order.size(); k-- > 0;) {
    code += step;
    if (lengths[order[k]] != last_length) {
      last_length = lengths[order[k]];
      step = 1u << (16 - last_length);
    }
    codes[order[k]] = code >> (16 - lengths[order[k]]);
  }
  return codes;
}

struct Tree {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;

  explicit Tree(const std::vector<uint64_t>& counts)
      : lengths(code_lengths(counts)), codes(shannon_fano_codes(lengths)) {}

  // The lengths in runs of up to 16, a byte each, after a byte giving their count less one.
  void write(BitWriter& out) const {
    std::vector<uint8_t> runs;
    for (size_t s = 0; s < lengths.size();) {
      size_t n = 1;
      while (n < 16 && s + n < lengths.size() && lengths[s + n] == lengths[s]) ++n;
      runs.push_back(static_cast<uint8_t>((n - 1) << 4 | (lengths[s] - 1)));
      s += n;
    }
    out.put(static_cast<uint32_t>(runs.size() - 1), 8);
    for (uint8_t r : runs) out.put(r, 8);
  }
  void put(BitWriter& out, size_t symbol) const { out.put_code(codes[symbol], lengths[symbol]); }
};

}  // namespace

uint16_t implode_flags(ImplodeOptions options) {
  return static_cast<uint16_t>((options.large_window ? 2 : 0) | (options.literal_tree ? 4 : 0));
}

std::string implode(const std::string& data, ImplodeOptions options) {
  const size_t window = options.large_window ? 8192 : 4096;
  const int low_bits = options.large_window ? 7 : 6;
  const size_t shortest = options.literal_tree ? 3 : 2;
  struct Token {
    bool literal;
    size_t value, distance;
  };
  std::vector<Token> tokens;
  MatchFinder finder(data, window, shortest, shortest + 63 + 255, options.zeros_before);
  std::vector<uint64_t> literal_counts(256), length_counts(64), distance_counts(64);
  for (size_t i = 0; i < data.size();) {
    Match m = finder.find(i);
    if (m.length >= shortest) {
      tokens.push_back({false, m.length, m.distance});
      ++length_counts[std::min<size_t>(m.length - shortest, 63)];
      ++distance_counts[(m.distance - 1) >> low_bits];
      for (size_t k = 0; k < m.length; ++k) finder.insert(i + k);
      i += m.length;
    } else {
      uint8_t c = static_cast<uint8_t>(data[i]);
      tokens.push_back({true, c, 0});
      ++literal_counts[c];
      finder.insert(i);
      ++i;
    }
  }
  BitWriter out;
  Tree literals(literal_counts), lengths(length_counts), distances(distance_counts);
  if (options.literal_tree) literals.write(out);
  lengths.write(out);
  distances.write(out);
  for (const Token& t : tokens) {
    if (t.literal) {
      out.put(1, 1);
      if (options.literal_tree)
        literals.put(out, t.value);
      else
        out.put(static_cast<uint32_t>(t.value), 8);
      continue;
    }
    out.put(0, 1);
    out.put(static_cast<uint32_t>((t.distance - 1) & ((1u << low_bits) - 1)), low_bits);
    distances.put(out, (t.distance - 1) >> low_bits);
    size_t len = t.value - shortest;
    lengths.put(out, std::min<size_t>(len, 63));
    if (len >= 63) out.put(static_cast<uint32_t>(len - 63), 8);
  }
  return out.bytes();
}

}  // namespace testenc

namespace testenc {

std::string deflate64_fixed(const std::vector<Token>& tokens) {
  BitWriter out;
  out.put(1, 1);  // the last block
  out.put(1, 2);  // fixed codes
  auto literal_code = [&](uint32_t symbol) {
    if (symbol < 144)
      out.put_code(0x30 + symbol, 8);
    else if (symbol < 256)
      out.put_code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      out.put_code(symbol - 256, 7);
    else
      out.put_code(0xC0 + symbol - 280, 8);
  };
  static const uint32_t length_base[] = {3,  4,  5,  6,   7,   8,   9,   10, 11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43, 51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227};
  static const int length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      literal_code(t.length);
      continue;
    }
    if (t.long_code || t.length > 258) {
      literal_code(285);
      out.put(t.length - 3, 16);
    } else {
      int k = 27;
      while (length_base[k] > t.length) --k;
      literal_code(257 + static_cast<uint32_t>(k));
      out.put(t.length - length_base[k], length_extra[k]);
    }
    // Distance codes: two of each extra-bit count from 1 up, the last two (30, 31) with 14.
    uint32_t base = 1;
    for (uint32_t code = 0; code < 32; ++code) {
      int extra = code < 4 ? 0 : static_cast<int>(code / 2) - 1;
      uint32_t span = 1u << extra;
      if (t.distance < base + span) {
        out.put_code(code, 5);
        out.put(t.distance - base, extra);
        break;
      }
      base += span;
    }
  }
  literal_code(256);
  return out.bytes();
}

}  // namespace testenc
