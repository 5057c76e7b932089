// Our core's 387 against Unicorn's x87 (QEMU's softfloat): every instruction form, from a
// random state loaded with FRSTOR and random operands in memory, edge values among them
// (zeros of both signs, denormals, infinities, quiet and signalling NaNs, the largest and
// smallest finite values, halves and values that round differently by the rounding
// control), stored again with FNSAVE; the saved state, AX, the flags and the megabyte
// must agree.
//
// Where they may not, and why (ours follows the 387 there, held to it by x87_test.cc):
// - Unicorn's x87 raises no exception flag but the zero divide's, and sets C1 (rounded up)
//   never: the flags, SF, ES, B and C1 are not compared.
// - FCOMI and FUCOMI leave OF, SF and AF as they were (the 387's successors clear them).
// - It does no stack checks (an empty register reads as what it holds, a push overwrites):
//   the states here have the registers an instruction reads full and ST(7) empty.
// - FSTENV and FSAVE store the instruction's address as protected mode's offset and
//   selector, without the opcode, where real mode's layout has linear addresses.
// - FSCALE rounds to the precision control (the 387 to 64 bits) and scales by an
//   infinity wrongly: it runs with 64 bits, on moderate values.
// - FSQRT of a negative value sets C2; Intel leaves C0, C2, C3 undefined there.
// - FXTRACT of a denormal leaves its significand unnormalized: none is taken apart.
// - FLDPI, FLDL2E and the other constants ignore the rounding control (the 387 rounds
//   them by it): they are loaded rounding to nearest.
// - FINCSTP and FDECSTP clear C0, C2 and C3, which Intel leaves undefined.
// - FPREM and FPREM1 go through the host's double, their remainders exact to some 30
//   bits at best: they are left out (the 387's remainder is exact).
// - Its transcendental instructions (F2XM1, FYL2X, FYL2XP1, FPTAN, FPATAN, FSIN, FCOS,
//   FSINCOS) go through the host's double and answer arguments outside their domains
//   in their own way: the arguments are inside them (below 1/4), results agree to 32
//   bits of the 64, and their condition codes are not compared.
// - FLD and FST of a signalling NaN to or from a real of 4 or 8 bytes keep it signalling
//   (the 387 makes it quiet): none is loaded or stored so.
// - FXAM on an empty register gives its contents' class; unsupported formats (unnormals,
//   pseudo-NaNs) are not generated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode {
namespace {

constexpr uint16_t code_segment = 0xE000, data_segment = 0x1000, stack_segment = 0x2000;
constexpr uint16_t state_in = 0x0100, state_out = 0x0200, operand = 0x0300;
constexpr int save_size = 94;

using Rng = std::mt19937_64;
using Bytes = std::vector<uint8_t>;

unsigned pick(Rng& rng, unsigned n) {
  return static_cast<unsigned>(rng() % n);
}
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// An extended value as its 10 bytes.
struct Ext {
  uint64_t mantissa;
  uint16_t sign_exponent;
};
void put_ext(Bytes& b, Ext e) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(e.mantissa >> (8 * i)));
  put16(b, e.sign_exponent);
}

// The value kinds: edge values often, random ones in between.
// quiet: no signalling NaN; in_range: 2^-15 < |x| < 1/4, positive: 2^-15 < x < 1/4.
enum class Kind { any, quiet, in_range, positive, whole };
Ext random_ext(Rng& rng, Kind kind) {
  uint16_t sign = (rng() & 1) ? 0x8000 : 0;
  uint64_t m = rng() | 0x8000000000000000ull;
  auto e = [&](int exponent) { return static_cast<uint16_t>(sign | exponent); };
  if (kind == Kind::in_range || kind == Kind::positive) {
    // Inside every transcendental's domain: 0 < |x| < 1/4 (positive: x > 0).
    if (kind == Kind::positive) sign = 0;
    return {m, e(0x3FFC - static_cast<int>(pick(rng, 12)))};
  }
  if (kind == Kind::whole) {
    // Whole numbers and halves, small and near the integer formats' limits.
    int bits = static_cast<int>(pick(rng, 66));
    int exponent = 0x3FFF + bits;
    uint64_t mm = bits >= 63 ? m : (m >> (62 - bits) << (62 - bits));
    return {mm, e(exponent)};
  }
  switch (pick(rng, 16)) {
    case 0:
      return {0, e(0)};
    case 1:  // a denormal
      return {m >> (1 + pick(rng, 63)), e(0)};
    case 2:  // the smallest normal, and near it
      return {0x8000000000000000ull | (rng() & 3), e(1)};
    case 3:  // the largest finite
      return {~0ull, e(0x7FFE)};
    case 4:
      return {0x8000000000000000ull, e(0x7FFF)};
    case 5:  // a quiet NaN
      return {0xC000000000000000ull | (rng() >> 2), e(0x7FFF)};
    case 6:  // a signalling NaN
      if (kind == Kind::quiet) return {0xC000000000000000ull, e(0x7FFF)};
      return {0x8000000000000000ull | ((rng() >> 2) | 1), e(0x7FFF)};
    case 7:  // a float's value
      return {m & ~0xFFFFFFFFFFull, e(0x3FFF - 130 + static_cast<int>(pick(rng, 260)))};
    case 8:  // a double's value
      return {m & ~0x7FFull, e(0x3FFF - 1030 + static_cast<int>(pick(rng, 2060)))};
    case 9:
      return random_ext(rng, Kind::whole);
    case 10:  // anywhere
      return {m, e(1 + static_cast<int>(pick(rng, 0x7FFD)))};
    case 11:  // a float's or double's range edges
    {
      const int edges[] = {0x3FFF + 127,  0x3FFF + 128,  0x3FFF - 126,  0x3FFF - 149, 0x3FFF - 150,
                           0x3FFF + 1023, 0x3FFF + 1024, 0x3FFF - 1022, 0x3FFF - 1074};
      return {m, e(edges[pick(rng, 9)])};
    }
    default:
      return {m, e(0x3FFF - 40 + static_cast<int>(pick(rng, 80)))};
  }
}

// Memory operands: a real of 4 or 8 bytes (from an extended value, edges kept), an
// integer of 2, 4 or 8, packed BCD, or an extended value.
Bytes random_operand(Rng& rng, int size, char type, Kind kind) {
  Bytes b;
  if (type == 'i') {
    uint64_t v = rng();
    switch (pick(rng, 4)) {
      case 0:
        v = pick(rng, 2000) - 1000;
        break;
      case 1:
        v = (rng() & 1) ? 0x8000000000000000ull >> (64 - size * 8) : 0;
        break;
      default:
        break;
    }
    for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
  }
  if (type == 'b') {
    for (int i = 0; i < 9; ++i)
      b.push_back(static_cast<uint8_t>(pick(rng, 10) | pick(rng, 10) << 4));
    b.push_back((rng() & 1) ? 0x80 : 0);
    return b;
  }
  Ext x = random_ext(rng, kind);
  if (size == 10) {
    put_ext(b, x);
    return b;
  }
  bool sign = x.sign_exponent & 0x8000;
  int exponent = x.sign_exponent & 0x7FFF;
  int bias = size == 4 ? 127 : 1023, ebits = size == 4 ? 8 : 11, mbits = size == 4 ? 23 : 52;
  uint64_t top = (uint64_t{1} << ebits) - 1;
  uint64_t fraction = (x.mantissa << 1) >> (64 - mbits);
  uint64_t biased;
  if (exponent == 0x7FFF)
    biased = top;
  else if (exponent == 0)
    biased = 0;
  else {
    int64_t u = exponent - 0x3FFF + bias;
    if (u <= 0) {
      biased = 0;  // a denormal
      fraction >>= pick(rng, static_cast<unsigned>(mbits));
    } else if (u >= static_cast<int64_t>(top)) {
      biased = top - 1;
    } else {
      biased = static_cast<uint64_t>(u);
    }
  }
  if (biased == top && fraction == 0 && (x.mantissa << 1) != 0) fraction = 1;  // stays a NaN
  if (biased == top && exponent == 0x7FFF && (x.mantissa << 1) == 0) fraction = 0;
  uint64_t v = (sign ? uint64_t{1} << (size * 8 - 1) : 0) | biased << mbits | fraction;
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

// One instruction as a form makes it: its bytes (a memory operand is [0300]), the
// operand's bytes, what the state must hold, and how its result is compared.
struct Insn {
  Bytes bytes;
  Bytes memory;
  int full = 2;             // ST(0) to ST(full - 1) hold values; ST(7) is empty
  Kind values = Kind::any;  // of those registers
  bool approximate = false;
  uint16_t flags_left = 0;       // CPU flags Unicorn leaves as they were
  bool codes_undefined = false;  // C0, C2, C3 after the instruction
  bool nearest = false;          // the state rounds to nearest
  bool extended = false;         // and its precision is 64 bits
  // Bytes of the operand Unicorn stores otherwise (FSTENV's addresses).
  uint16_t skip_at = 0, skip_size = 0;
};

struct Gen {
  Rng& rng;
  Insn insn;
  void op(std::initializer_list<uint8_t> b) { insn.bytes.insert(insn.bytes.end(), b); }
  // ESC op with a memory operand [0300] (through DS, or ES, which is the same), reg
  // field r.
  void mem(uint8_t o, int r, Bytes data = {}) {
    if (pick(rng, 3) == 0) op({(rng() & 1) ? uint8_t{0x26} : uint8_t{0x3E}});
    op({o, static_cast<uint8_t>(r << 3 | 6)});
    put16(insn.bytes, operand);
    insn.memory = std::move(data);
  }
  // ESC op with a register operand ST(i), i below `full`.
  int reg(uint8_t o, uint8_t base) {
    int i = static_cast<int>(pick(rng, static_cast<unsigned>(insn.full)));
    op({o, static_cast<uint8_t>(base + i)});
    return i;
  }
  void full(int n) { insn.full = n; }
};

struct Form {
  const char* name;
  std::function<void(Gen&)> make;
};

const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      {"arith m32 m64",
       [](Gen& g) {
         bool m64 = g.rng() & 1;
         int r = static_cast<int>(pick(g.rng, 8));
         g.mem(m64 ? 0xDC : 0xD8, r, random_operand(g.rng, m64 ? 8 : 4, 'r', Kind::any));
       }},
      {"arith m16int m32int",
       [](Gen& g) {
         bool m16 = g.rng() & 1;
         int r = static_cast<int>(pick(g.rng, 8));
         g.mem(m16 ? 0xDE : 0xDA, r, random_operand(g.rng, m16 ? 2 : 4, 'i', Kind::any));
       }},
      {"arith st st(i)",
       [](Gen& g) {
         g.full(1 + static_cast<int>(pick(g.rng, 6)));
         g.reg(0xD8, static_cast<uint8_t>(0xC0 + 8 * pick(g.rng, 8)));
       }},
      {"arith st(i) st, and popping",
       [](Gen& g) {
         g.full(1 + static_cast<int>(pick(g.rng, 6)));
         const uint8_t bases[] = {0xC0, 0xC8, 0xE0, 0xE8, 0xF0, 0xF8};
         g.reg((g.rng() & 1) ? 0xDC : 0xDE, bases[pick(g.rng, 6)]);
       }},
      {"compares",
       [](Gen& g) {
         g.full(2 + static_cast<int>(pick(g.rng, 5)));
         switch (pick(g.rng, 5)) {
           case 0:
             g.reg(0xD8, (g.rng() & 1) ? 0xD0 : 0xD8);  // FCOM, FCOMP
             break;
           case 1:
             g.reg(0xDD, (g.rng() & 1) ? 0xE0 : 0xE8);  // FUCOM, FUCOMP
             break;
           case 2:
             g.op({0xDE, 0xD9});  // FCOMPP
             break;
           case 3:
             g.op({0xDA, 0xE9});  // FUCOMPP
             break;
           default:
             g.op({0xD9, 0xE4});  // FTST
         }
       }},
      {"compare into EFLAGS, move on EFLAGS",
       [](Gen& g) {
         g.full(2 + static_cast<int>(pick(g.rng, 5)));
         const uint8_t ops[] = {0xDB, 0xDF};
         const uint8_t bases[] = {0xE8, 0xF0};
         if (g.rng() & 1) {
           g.reg(ops[pick(g.rng, 2)], bases[pick(g.rng, 2)]);
           g.insn.flags_left = 0x0890;
         } else {
           g.reg((g.rng() & 1) ? 0xDA : 0xDB, static_cast<uint8_t>(0xC0 + 8 * pick(g.rng, 4)));
         }
       }},
      {"loads",
       [](Gen& g) {
         g.full(static_cast<int>(pick(g.rng, 7)));
         switch (pick(g.rng, 7)) {
           case 0:
             g.mem(0xD9, 0, random_operand(g.rng, 4, 'r', Kind::quiet));
             break;
           case 1:
             g.mem(0xDD, 0, random_operand(g.rng, 8, 'r', Kind::quiet));
             break;
           case 2:
             g.mem(0xDB, 5, random_operand(g.rng, 10, 'r', Kind::any));
             break;
           case 3:
             g.mem(0xDF, 0, random_operand(g.rng, 2, 'i', Kind::any));
             break;
           case 4:
             g.mem(0xDB, 0, random_operand(g.rng, 4, 'i', Kind::any));
             break;
           case 5:
             g.mem(0xDF, 5, random_operand(g.rng, 8, 'i', Kind::any));
             break;
           default:
             g.mem(0xDF, 4, random_operand(g.rng, 10, 'b', Kind::any));
         }
       }},
      {"stores",
       [](Gen& g) {
         g.full(1 + static_cast<int>(pick(g.rng, 6)));
         const std::pair<uint8_t, int> stores[] = {{0xD9, 2}, {0xD9, 3}, {0xDD, 2}, {0xDD, 3},
                                                   {0xDB, 7}, {0xDF, 2}, {0xDF, 3}, {0xDB, 2},
                                                   {0xDB, 3}, {0xDF, 7}};
         auto [o, r] = stores[pick(g.rng, 10)];
         g.insn.values = o == 0xDF || (o == 0xDB && r != 7) ? Kind::whole : Kind::quiet;
         g.mem(o, r, Bytes(10, 0xA5));
       }},
      {"register moves",
       [](Gen& g) {
         g.full(1 + static_cast<int>(pick(g.rng, 6)));
         switch (pick(g.rng, 6)) {
           case 0:
             g.reg(0xD9, 0xC0);  // FLD ST(i)
             break;
           case 1:
             g.reg(0xD9, 0xC8);  // FXCH
             break;
           case 2:
             g.reg(0xDD, 0xD0);  // FST ST(i)
             break;
           case 3:
             g.reg(0xDD, 0xD8);  // FSTP ST(i)
             break;
           case 4:
             g.op({0xDD, static_cast<uint8_t>(0xC0 + pick(g.rng, 8))});  // FFREE
             break;
           default:
             g.op({0xD9, static_cast<uint8_t>(0xF6 + pick(g.rng, 2))});  // FDECSTP, FINCSTP
             g.insn.codes_undefined = true;
         }
       }},
      {"sign, class, constants",
       [](Gen& g) {
         g.full(1 + static_cast<int>(pick(g.rng, 6)));
         const uint8_t ops[] = {0xE0, 0xE1, 0xE5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xD0};
         g.op({0xD9, ops[pick(g.rng, 11)]});
         g.insn.nearest = true;
       }},
      {"sqrt, rndint, scale, xtract",
       [](Gen& g) {
         g.full(2 + static_cast<int>(pick(g.rng, 5)));
         const uint8_t ops[] = {0xFA, 0xFC, 0xFD, 0xF4};
         uint8_t o = ops[pick(g.rng, 4)];
         if (o == 0xFC) g.insn.values = Kind::whole;
         if (o == 0xF4 || o == 0xFD) g.insn.values = Kind::in_range;
         g.insn.extended = o == 0xFD;
         g.insn.codes_undefined = true;
         g.op({0xD9, o});
       }},
      {"transcendentals",
       [](Gen& g) {
         g.full(2);
         g.insn.values = Kind::in_range;
         g.insn.approximate = true;
         const uint8_t ops[] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF9, 0xFB, 0xFE, 0xFF};
         uint8_t o = ops[pick(g.rng, 8)];
         if (o == 0xF1) g.insn.values = Kind::positive;
         g.op({0xD9, o});
       }},
      {"environment",
       [](Gen& g) {
         g.full(static_cast<int>(pick(g.rng, 7)));
         bool o32 = g.rng() & 1;
         if (g.rng() & 1) {  // FNSTENV, in 14 bytes or (with 66h) 28
           if (o32) g.op({0x66});
           g.mem(0xD9, 6, Bytes(28, 0xA5));
           g.insn.skip_at = o32 ? 12 : 6;
           g.insn.skip_size = o32 ? 16 : 8;
         } else {  // FLDENV of another environment: every exception masked, any TOP and tags
           Bytes env;
           put16(env, 0x007F | (pick(g.rng, 16) << 8));
           put16(env, static_cast<uint32_t>(g.rng() & 0x7F3F));
           put16(env, static_cast<uint32_t>(g.rng()));
           env.resize(14, 0);
           g.mem(0xD9, 4, env);
         }
       }},
      {"control",
       [](Gen& g) {
         g.full(static_cast<int>(pick(g.rng, 7)));
         switch (pick(g.rng, 7)) {
           case 0: {  // FLDCW, every exception masked, any precision and rounding
             Bytes cw;
             put16(cw, 0x007F | (pick(g.rng, 16) << 8));
             g.mem(0xD9, 5, cw);
             break;
           }
           case 1:
             g.mem(0xD9, 7, Bytes(2, 0xA5));  // FNSTCW
             break;
           case 2:
             g.mem(0xDD, 7, Bytes(2, 0xA5));  // FNSTSW m
             break;
           case 3:
             g.op({0xDF, 0xE0});  // FNSTSW AX
             break;
           case 4:
             g.op({0xDB, 0xE2});  // FNCLEX
             break;
           case 5:
             g.op({0xDB, 0xE3});  // FNINIT
             break;
           default:
             g.op({0x9B});  // WAIT
         }
       }},
  };
  return all;
}

struct Outcome {
  Registers at;  // the registers at the block's INT 3
  std::vector<int> vectors;
};

class Cores {
 public:
  Cores() : ours_(ours_memory_), unicorn_(unicorn_memory_) {
    for (Cpu* c : {static_cast<Cpu*>(&ours_), static_cast<Cpu*>(&unicorn_)}) {
      Outcome* o = c == &ours_ ? &ours_out_ : &unicorn_out_;
      c->on_interrupt([o, c](uint8_t n, Registers& r) {
        o->vectors.push_back(n);
        o->at = r;
        c->stop();
      });
      c->on_invalid([o, c](Registers& r) {
        o->vectors.push_back(-1);
        o->at = r;
        c->stop();
      });
    }
  }
  const std::string& error() const { return unicorn_.error(); }
  void write(uint32_t at, const Bytes& b) {
    ours_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
    unicorn_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
    ours_.forget_code(at, static_cast<uint32_t>(b.size()));
    unicorn_.forget_code(at, static_cast<uint32_t>(b.size()));
  }
  void run(const Registers& r, Outcome& ours, Outcome& unicorn) {
    ours_out_ = {}, unicorn_out_ = {};
    ours_.set_registers(r);
    unicorn_.set_registers(r);
    ours_.run(0);
    unicorn_.run(0);
    ours = ours_out_, unicorn = unicorn_out_;
  }
  GuestMemory& ours_memory() { return ours_memory_; }
  GuestMemory& unicorn_memory() { return unicorn_memory_; }
  // Makes the memories the same again.
  void resync() { std::memcpy(ours_memory_.data(), unicorn_memory_.data(), megabyte); }

 private:
  GuestMemory ours_memory_, unicorn_memory_;
  FastCpu ours_;
  UnicornCpu unicorn_;
  Outcome ours_out_, unicorn_out_;
};

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char t[4];
  for (size_t i = 0; i < n; ++i) std::snprintf(t, sizeof t, "%02X ", b[i]), s += t;
  return s;
}

// A random state to FRSTOR: every exception masked (a few flags raised), any precision
// and rounding, TOP anywhere, ST(0) to ST(full-1) holding values, the rest empty.
Bytes random_state(Rng& rng, const Insn& insn) {
  Bytes s;
  unsigned pc = pick(rng, 3);
  if (pc) ++pc;  // 24, 53 or 64 bits (1 is reserved)
  if (insn.extended) pc = 3;
  unsigned rc = pick(rng, 4);
  if (insn.nearest) rc = 0;
  uint16_t cw = static_cast<uint16_t>(0x007F | pc << 8 | rc << 10);
  unsigned top = pick(rng, 8);
  uint16_t sw = static_cast<uint16_t>(top << 11 | (rng() & 0x4700) | (rng() & 0x3F));
  uint16_t tw = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned p = (top + static_cast<unsigned>(i)) & 7;
    uint16_t tag = i < insn.full ? 0 : 3;  // FRSTOR works the other tags out itself
    tw = static_cast<uint16_t>(tw | tag << (2 * p));
  }
  put16(s, cw), put16(s, sw), put16(s, tw);
  for (int i = 0; i < 4; ++i) put16(s, 0);
  for (int i = 0; i < 8; ++i) put_ext(s, random_ext(rng, insn.values));
  return s;
}

// An extended value's bytes as a number, to compare the approximate results.
long double value_of(const uint8_t* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}
bool close(const uint8_t* a, const uint8_t* b) {
  if (std::memcmp(a, b, 10) == 0) return true;
  long double x = value_of(a), y = value_of(b);
  if (std::isnan(x) && std::isnan(y)) return true;
  long double scale = std::fmax(std::fabs(x), std::fabs(y));
  return std::fabs(x - y) <= scale * 0x1p-32L;
}

TEST(X87Differential, EveryFormAgreesWithUnicorn) {
  Cores cores;
  ASSERT_EQ(cores.error(), "");
  Rng rng(20270103);
  Bytes vectors;
  for (int n = 0; n < 256; ++n) put16(vectors, 0), put16(vectors, 0xF000);
  cores.write(0, vectors);
  cores.write(0xF0000, {0xCF});
  const uint32_t data = uint32_t{data_segment} * 16;
  int failures = 0;
  for (const Form& form : forms()) {
    for (int n = 0; n < 1000 && failures < 20; ++n) {
      Gen g{rng, {}};
      form.make(g);
      Bytes state = random_state(rng, g.insn);
      cores.write(data + state_in, state);
      cores.write(data + state_out, Bytes(save_size, 0x5A));
      Bytes op = g.insn.memory;
      op.resize(28, 0xA5);
      cores.write(data + operand, op);
      // FRSTOR [0100]; the instruction; FNSAVE [0200]; INT 3.
      Bytes code = {0xDD, 0x26};
      put16(code, state_in);
      code.insert(code.end(), g.insn.bytes.begin(), g.insn.bytes.end());
      code.push_back(0xDD), code.push_back(0x36);
      put16(code, state_out);
      code.push_back(0xCC);
      cores.write(uint32_t{code_segment} * 16, code);
      Registers r;
      r.cs = code_segment, r.ds = r.es = data_segment, r.ss = stack_segment, r.sp = 0xFFFE;
      r.ax = static_cast<uint16_t>(rng());
      r.flags = static_cast<uint16_t>(0x0202 | (rng() & 0x08D5));
      Outcome ours, unicorn;
      cores.run(r, ours, unicorn);

      const uint8_t* a = cores.ours_memory().data() + data;
      const uint8_t* b = cores.unicorn_memory().data() + data;
      std::string what = std::string(form.name) + ": " +
                         hex(g.insn.bytes.data(), g.insn.bytes.size()) + "\n  state " +
                         hex(state.data(), state.size()) + "\n  operand " +
                         hex(op.data(), op.size());
      std::string problem;
      if (ours.vectors != unicorn.vectors) problem += "\n  the interrupts differ";
      uint16_t flag_mask = static_cast<uint16_t>(~g.insn.flags_left);
      if (ours.at.ax != unicorn.at.ax ||
          (ours.at.flags & flag_mask) != (unicorn.at.flags & flag_mask))
        problem += "\n  AX/flags ours " + hex(reinterpret_cast<uint8_t*>(&ours.at.ax), 2) +
                   hex(reinterpret_cast<uint8_t*>(&ours.at.flags), 2) + " unicorn " +
                   hex(reinterpret_cast<uint8_t*>(&unicorn.at.ax), 2) +
                   hex(reinterpret_cast<uint8_t*>(&unicorn.at.flags), 2);
      // The saved state: control word, status word but the flags and C1, tags; the
      // registers, exactly or (approximate forms) nearly.
      const uint8_t* sa = a + state_out;
      const uint8_t* sb = b + state_out;
      uint16_t swa, swb;
      std::memcpy(&swa, sa + 2, 2), std::memcpy(&swb, sb + 2, 2);
      uint16_t flags_and_c1 = g.insn.codes_undefined || g.insn.approximate ? 0xC7FF : 0x82FF;
      bool same_env = std::memcmp(sa, sb, 2) == 0 && std::memcmp(sa + 4, sb + 4, 2) == 0 &&
                      (swa & ~flags_and_c1) == (swb & ~flags_and_c1);
      bool same_regs = true;
      for (int i = 0; i < 8; ++i) {
        const uint8_t* ra = sa + 14 + 10 * i;
        const uint8_t* rb = sb + 14 + 10 * i;
        if (g.insn.approximate ? !close(ra, rb) : std::memcmp(ra, rb, 10) != 0) same_regs = false;
      }
      if (!same_env || !same_regs)
        problem +=
            "\n  saved ours    " + hex(sa, save_size) + "\n  saved unicorn " + hex(sb, save_size);
      // Everything else in the megabyte, the save area and the skipped bytes aside.
      std::memcpy(cores.ours_memory().data() + data + state_out, sb, save_size);
      std::memcpy(cores.ours_memory().data() + data + operand + g.insn.skip_at,
                  b + operand + g.insn.skip_at, g.insn.skip_size);
      if (std::memcmp(cores.ours_memory().data(), cores.unicorn_memory().data(), megabyte) != 0) {
        problem += "\n  memory ours    " + hex(a + operand, 28) + "\n  memory unicorn " +
                   hex(b + operand, 28);
        cores.resync();
      }
      if (!problem.empty()) {
        ADD_FAILURE() << what << problem;
        ++failures;
      }
    }
  }
}

}  // namespace
}  // namespace realmode
