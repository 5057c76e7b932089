// Generated x86 instructions of every form the real-mode cores run: each as its setup,
// its bytes, and the flags Intel leaves undefined after it; and the block that runs one
// (or a sequence) between a prologue loading every 32-bit register, FS and GS and an
// epilogue storing them for comparison. The choices come from a Source: a seeded
// generator in the tests, the fuzzer's input in the fuzz target.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

namespace realmode::coretest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t code_segment = 0xE000;
inline constexpr uint16_t data_segment = 0x1000, stack_segment = 0x2000;
inline constexpr uint16_t fs_segment = 0x3000, gs_segment = 0x4000;
// Where the block's end stores the 32-bit registers, FS and GS (36 bytes), and the x87
// state (94), in the code segment.
inline constexpr uint16_t store_area = 0x8000, x87_area = store_area + 36;

// Where the choices come from.
class Source {
 public:
  virtual ~Source() = default;
  virtual unsigned below(unsigned n) = 0;  // 0 to n - 1
  virtual uint32_t word32() = 0;
};
// A seeded Mersenne twister.
class SeededSource final : public Source {
 public:
  explicit SeededSource(uint32_t seed) : rng_(seed) {}
  unsigned below(unsigned n) override {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_);
  }
  uint32_t word32() override { return static_cast<uint32_t>(rng_()); }

 private:
  std::mt19937 rng_;
};

inline unsigned pick(Source& rng, unsigned n) {
  return rng.below(n);
}
inline bool coin(Source& rng) {
  return pick(rng, 2) == 1;
}
inline void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v), put16(b, v >> 16);
}

// One instruction as a generator writes it: setup bytes before it, its own bytes, and
// the flags Intel leaves undefined after it.
struct Insn {
  Bytes setup;
  Bytes bytes;
  uint16_t undefined = 0;
  bool address32 = false;  // upper halves of the registers kept 0, addresses stay low
};

// A direct 16-bit address stays below this: an operand that crosses offset FFFF takes
// INT 0Dh on a 386, where neither core raises it (ours wraps the part past the end round
// the segment, Unicorn's reads on past it).
inline constexpr unsigned direct_limit = 0xFFF6;

struct Gen {
  Source& rng;
  Insn insn;
  bool o32 = false, a32 = false;

  void prefixes(bool memory_forms) {
    if (coin(rng)) {
      o32 = true;
      insn.bytes.push_back(0x66);
    }
    if (memory_forms && pick(rng, 4) == 0) {
      a32 = true;
      insn.address32 = true;
      insn.bytes.push_back(0x67);
    }
    if (memory_forms && pick(rng, 3) == 0) {
      // Not CS: a store through it would land in the block itself.
      const uint8_t segs[] = {0x26, 0x36, 0x3E, 0x64, 0x65};
      insn.bytes.push_back(segs[pick(rng, 5)]);
    }
  }
  // A ModRM (with SIB and displacement), its reg field given or random; `memory`
  // asks for a memory operand.
  void modrm(int reg = -1, bool memory = false) {
    int mod = memory ? static_cast<int>(pick(rng, 3)) : static_cast<int>(pick(rng, 4));
    int rm = static_cast<int>(pick(rng, 8));
    if (reg < 0) reg = static_cast<int>(pick(rng, 8));
    insn.bytes.push_back(static_cast<uint8_t>(mod << 6 | reg << 3 | rm));
    if (mod == 3) return;
    if (!a32) {
      if (mod == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
      if (mod == 2) put16(insn.bytes, pick(rng, 65536));
      if (mod == 0 && rm == 6) put16(insn.bytes, pick(rng, direct_limit));
      return;
    }
    bool sib_base5 = false;
    if (rm == 4) {
      uint8_t sib = static_cast<uint8_t>(pick(rng, 256));
      insn.bytes.push_back(sib);
      sib_base5 = (sib & 7) == 5;
    }
    if (mod == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
    if (mod == 2 || (mod == 0 && (rm == 5 || sib_base5))) put32(insn.bytes, pick(rng, 0x8000));
  }
  void imm(int size) {
    if (size == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
    if (size == 2) put16(insn.bytes, pick(rng, 65536));
    if (size == 4) put32(insn.bytes, rng.word32());
  }
  int word() const { return o32 ? 4 : 2; }
  void op(std::initializer_list<uint8_t> b) { insn.bytes.insert(insn.bytes.end(), b); }
};

struct Form {
  const char* name;
  std::function<void(Gen&)> make;
};

// Every form, each generating one instruction.
const std::vector<Form>& forms();

// The block's start: FS, GS and the 32-bit registers (EAX..EDI) set; with `x87`, FNINIT.
Bytes prologue(const uint32_t (&regs)[8], bool x87 = false);
// Its end: the 32-bit registers, FS and GS stored (through CS) at store_area; with
// `x87`, FNSAVE at x87_area; INT 3.
Bytes epilogue(bool x87 = false);
// A block of one instruction: prologue, its setup and bytes, epilogue.
Bytes block(const Insn& insn, const uint32_t (&regs)[8]);

}  // namespace realmode::coretest
