/*
 * Executes the guest's x87 instructions by running the matching instruction on the host's x87,
 * while the guest's register stack, tags, control word and status word are kept in software.
 * execute answers the control instructions first, then records the instruction's addresses, puts
 * the host under the guest's rounding and precision, and branches on the opcode. An operation gets
 * a result and a raw status word from a host_ helper, hands the flags to raise, and stores, pushes
 * or pops only if no unmasked exception forbids it. The host runs with all exceptions masked, so
 * what stops the guest is decided here from cw_.
 */
#include "cpu/x87.h"

#include <cstring>

#include "cpu/guest_memory.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the coprocessor runs on the host's x87"
#endif

namespace realmode {

namespace {

using LD = long double;
// The assembly below moves ten bytes with fldt and fstpt, and bits_of splits them as 8 and 2.
// Where long double is a plain 8-byte double, those moves would run past the variable.
static_assert(sizeof(LD) >= 10, "long double is the x87's extended format");

// Gives the packed BCD load and store a memory operand of the full ten bytes, so the compiler
// knows how much the assembly reads or writes.
struct Ten {
  uint8_t b[10];
};

// The host's x87 under the guest's precision and rounding, every exception masked, its
// flags clear; put back as it was after the instruction.
class Host {
 public:
  // Takes precision and rounding from bits 8 to 11 of the guest's control word and sets the
  // exception masks itself: 0x0F72, which leaves some exceptions unmasked, becomes 0x0F7F. A guest
  // that unmasks an exception must not make the host trap.
  explicit Host(uint16_t guest_cw) {
    asm volatile("fnstcw %0" : "=m"(saved_));
    uint16_t cw = static_cast<uint16_t>(0x007F | (guest_cw & 0x0F00));
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
  }
  // Flags go before the saved control word returns: one left by the guest's operation, and
  // unmasked in the saved word, would trap at a later x87 instruction of the host.
  ~Host() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }
  // A copy would restore the host's control word a second time, perhaps while another
  // instruction's settings are in force.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

 private:
  uint16_t saved_ = 0;
};

// Each operation on the host's x87 gives its status word: the exception flags it
// raised (its own: each clears them first) and its condition codes. `a` is ST(0) and `b` ST(1) as
// the instruction sees them.
#define HOST2(name, insn)                                    \
  uint16_t name(LD a, LD b, LD& r) {                         \
    uint16_t sw;                                             \
    asm volatile("fnclex\n\tfldt %3\n\tfldt %2\n\t" insn     \
                 "\n\tfnstsw %1\n\tfstpt %0\n\tfstp %%st(0)" \
                 : "=m"(r), "=m"(sw)                         \
                 : "m"(a), "m"(b));                          \
    return sw;                                               \
  }
// `b` is loaded first so that `a` ends up in ST(0). The status word is read before the result is
// popped to memory, since that store would change C1, and the last fstp drops the leftover `b`, so
// the host's stack returns to the depth it had.
HOST2(host_add, "fadd %%st(1), %%st")
HOST2(host_mul, "fmul %%st(1), %%st")
HOST2(host_sub, "fsub %%st(1), %%st")
HOST2(host_div, "fdiv %%st(1), %%st")
HOST2(host_scale, "fscale")
HOST2(host_prem, "fprem")
HOST2(host_prem1, "fprem1")
#undef HOST2

// ST(1) = f(ST(0), ST(1)), popped.
#define HOST2P(name, insn)                                                           \
  uint16_t name(LD a, LD b, LD& r) {                                                 \
    uint16_t sw;                                                                     \
    asm volatile("fnclex\n\tfldt %3\n\tfldt %2\n\t" insn "\n\tfnstsw %1\n\tfstpt %0" \
                 : "=m"(r), "=m"(sw)                                                 \
                 : "m"(a), "m"(b));                                                  \
    return sw;                                                                       \
  }
HOST2P(host_yl2x, "fyl2x")
HOST2P(host_yl2xp1, "fyl2xp1")
HOST2P(host_patan, "fpatan")
#undef HOST2P

uint16_t host_compare(LD a, LD b, bool unordered) {
  uint16_t sw;
  // FCOM raises invalid operation for a quiet NaN too, FUCOM only for a signalling one or an
  // unsupported format. The codes come out alike: 1 against 2 sets C0, equal values set C3, a NaN
  // sets C0, C2 and C3, and a greater `a` sets none.
  if (unordered)
    asm volatile(
        "fnclex\n\tfldt %2\n\tfldt %1\n\tfucom %%st(1)\n\tfnstsw %0\n\tfstp %%st(0)\n\tfstp %%st(0)"
        : "=m"(sw)
        : "m"(a), "m"(b));
  else
    asm volatile(
        "fnclex\n\tfldt %2\n\tfldt %1\n\tfcom %%st(1)\n\tfnstsw %0\n\tfstp %%st(0)\n\tfstp %%st(0)"
        : "=m"(sw)
        : "m"(a), "m"(b));
  return sw;
}

// Compares with zero, giving the same codes as host_compare with `b` at 0. One value is loaded and
// one popped.
uint16_t host_test(LD a) {
  uint16_t sw;
  asm volatile("fnclex\n\tfldt %1\n\tftst\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(sw) : "m"(a));
  return sw;
}

#define HOST1(name, insn)                                                 \
  uint16_t name(LD a, LD& r) {                                            \
    uint16_t sw;                                                          \
    asm volatile("fnclex\n\tfldt %2\n\t" insn "\n\tfnstsw %1\n\tfstpt %0" \
                 : "=m"(r), "=m"(sw)                                      \
                 : "m"(a));                                               \
    return sw;                                                            \
  }
// One value goes in and one comes out, even for FSIN and FCOS with an operand of 2^63 or more in
// magnitude: they set C2 and leave the operand in place, so `r` is then `a`.
HOST1(host_sqrt, "fsqrt")
HOST1(host_rndint, "frndint")
HOST1(host_f2xm1, "f2xm1")
HOST1(host_sin, "fsin")
HOST1(host_cos, "fcos")
#undef HOST1

// FXTRACT: the exponent and the significand.
uint16_t host_xtract(LD a, LD& exponent, LD& significand) {
  uint16_t sw;
  // FXTRACT leaves the significand on top of the exponent, so the significand is popped first.
  // 12.0 is 1.5 times 2^3 and gives significand 1.5 and exponent 3.
  asm volatile("fnclex\n\tfldt %3\n\tfxtract\n\tfnstsw %2\n\tfstpt %1\n\tfstpt %0"
               : "=m"(exponent), "=m"(significand), "=m"(sw)
               : "m"(a));
  return sw;
}

// FPTAN and FSINCOS: with C2 set (an operand out of range) nothing was pushed and `r`
// is the operand; else `r` the result left under the pushed `pushed`.
uint16_t host_ptan(LD a, LD& r, LD& pushed) {
  uint16_t sw;
  // The jump over the first fstpt pops exactly what was pushed: two values normally, one when C2
  // is set. In that case `pushed` is not written, so the caller must test C2 before using it.
  asm volatile(
      "fnclex\n\tfldt %3\n\tfptan\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1f\n\tfstpt %1\n"
      "1:\n\tfstpt %0"
      : "=m"(r), "=m"(pushed), "=a"(sw)
      : "m"(a));
  return sw;
}
uint16_t host_sincos(LD a, LD& r, LD& pushed) {
  uint16_t sw;
  asm volatile(
      "fnclex\n\tfldt %3\n\tfsincos\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1f\n\tfstpt %1\n"
      "1:\n\tfstpt %0"
      : "=m"(r), "=m"(pushed), "=a"(sw)
      : "m"(a));
  return sw;
}

// The constants, rounded as the control word says.
uint16_t host_constant(int which, LD& r) {
  uint16_t sw;
  // `which` is the low three bits of D9 E8 to EE: 1, log2 of 10, log2 of e, pi, log10 of 2, ln 2,
  // and with 6, the default, zero.
  switch (which) {
    case 0:
      asm volatile("fnclex\n\tfld1\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    case 1:
      asm volatile("fnclex\n\tfldl2t\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    case 2:
      asm volatile("fnclex\n\tfldl2e\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    case 3:
      asm volatile("fnclex\n\tfldpi\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    case 4:
      asm volatile("fnclex\n\tfldlg2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    case 5:
      asm volatile("fnclex\n\tfldln2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
    default:
      asm volatile("fnclex\n\tfldz\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw));
      break;
  }
  return sw;
}

// Memory formats to extended and back. Size 4 and 8: reals; 2, 4 and 8 with `integer`:
// integers; 10: packed BCD.
uint16_t host_load(const uint8_t* p, int size, bool integer, LD& r) {
  uint16_t sw = 0;
  if (integer) {
    int64_t v = 0;
    // Each integer size is sign-extended to 64 bits so that one FILD serves them all: the word
    // 0xFFFF becomes -1. A 64-bit integer fits the extended significand, so the load is exact.
    if (size == 2) {
      int16_t w;
      std::memcpy(&w, p, 2);
      v = w;
    } else if (size == 4) {
      int32_t d;
      std::memcpy(&d, p, 4);
      v = d;
    } else {
      std::memcpy(&v, p, 8);
    }
    asm volatile("fnclex\n\tfildll %2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw) : "m"(v));
  } else if (size == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // Widening a real can raise flags by itself: a denormal sets DE, and a signalling NaN sets IE
    // and comes out quiet. The callers must therefore look at the status word of a load as well.
    asm volatile("fnclex\n\tflds %2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw) : "m"(v));
  } else if (size == 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    asm volatile("fnclex\n\tfldl %2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw) : "m"(v));
  } else {
    Ten v;
    std::memcpy(v.b, p, 10);
    asm volatile("fnclex\n\tfbld %2\n\tfnstsw %1\n\tfstpt %0" : "=m"(r), "=m"(sw) : "m"(v));
  }
  return sw;
}

// Every branch uses a store that pops, which keeps the host's stack balanced, and reads the status
// word afterwards because the conversion is what raises the flags. As the host masks everything,
// `p` is always filled; the caller passes its own buffer and decides whether the bytes reach the
// guest.
uint16_t host_store(LD a, int size, bool integer, uint8_t* p) {
  uint16_t sw = 0;
  if (integer && size == 2) {
    int16_t v;
    asm volatile("fnclex\n\tfldt %2\n\tfistps %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, &v, 2);
  } else if (integer && size == 4) {
    int32_t v;
    asm volatile("fnclex\n\tfldt %2\n\tfistpl %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, &v, 4);
  } else if (integer) {
    int64_t v;
    asm volatile("fnclex\n\tfldt %2\n\tfistpll %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, &v, 8);
  } else if (size == 4) {
    uint32_t v;
    asm volatile("fnclex\n\tfldt %2\n\tfstps %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, &v, 4);
  } else if (size == 8) {
    uint64_t v;
    asm volatile("fnclex\n\tfldt %2\n\tfstpl %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, &v, 8);
  } else {
    Ten v;
    asm volatile("fnclex\n\tfldt %2\n\tfbstp %0\n\tfnstsw %1" : "=m"(v), "=m"(sw) : "m"(a));
    std::memcpy(p, v.b, 10);
  }
  return sw;
}

// The bits of an extended value.
struct Bits {
  // The top bit of the mantissa is the explicit integer bit, which the shorter real formats leave
  // implied. The other field has the sign in bit 15 and the exponent, biased by 16383, below it:
  // 1.0 is 0x8000000000000000 with 0x3FFF.
  uint64_t mantissa;
  uint16_t sign_exponent;
};
Bits bits_of(LD v) {
  Bits b;
  std::memcpy(&b.mantissa, &v, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const uint8_t*>(&v) + 8, 2);
  return b;
}
LD from_bits(uint64_t mantissa, uint16_t sign_exponent) {
  LD v = 0;
  std::memcpy(&v, &mantissa, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&v) + 8, &sign_exponent, 2);
  return v;
}
// The 387's answer to an invalid operation: the negative quiet NaN.
LD indefinite() {
  return from_bits(0xC000000000000000ull, 0xFFFF);
}

bool is_nan(LD v) {
  Bits b = bits_of(v);
  // The shift drops the integer bit, so only fraction bits count: infinity, with mantissa
  // 0x8000000000000000, gives 0 and is no NaN.
  return (b.sign_exponent & 0x7FFF) == 0x7FFF && (b.mantissa << 1) != 0;
}
bool quiet_nan(LD v) {
  // Both the integer bit and the highest fraction bit are set in a quiet NaN, making the top two
  // bits 3; in a signalling one they make 2.
  return is_nan(v) && (bits_of(v).mantissa >> 62) == 3;
}

// The six exception flags sit at the same bits in the status word as their masks in the control
// word, so `flags & exceptions & ~cw_` is the set of unmasked ones.
constexpr uint16_t exceptions = 0x3F;
constexpr uint16_t codes = X87::c0 | X87::c1 | X87::c2 | X87::c3;

}  // namespace

// `memory` must span the whole megabyte: rb and wb cut an address to 20 bits and check nothing
// else.
X87::X87(uint8_t* memory) : m_(memory) {}

uint8_t X87::rb(uint32_t a) const {
  return m_[a & (megabyte - 1)];
}
// Writes the byte directly, without the look at the code page marks that GuestMemory::set_byte
// takes, so telling the CPU about a store into decoded code is left to the caller.
void X87::wb(uint32_t a, uint8_t v) {
  m_[a & (megabyte - 1)] = v;
}
// Goes byte by byte so that an operand across the end of the megabyte wraps: of four bytes at
// 0xFFFFE, the last two come from addresses 0 and 1.
void X87::read(uint32_t a, void* to, int n) const {
  auto* p = static_cast<uint8_t*>(to);
  for (int i = 0; i < n; ++i) p[i] = rb(a + static_cast<uint32_t>(i));
}
void X87::write(uint32_t a, const void* from, int n) {
  auto* p = static_cast<const uint8_t*>(from);
  for (int i = 0; i < n; ++i) wb(a + static_cast<uint32_t>(i), p[i]);
}

// Looks at the raw bytes of a 4- or 8-byte real, because host_load has already made a signalling
// NaN quiet. 0x7F800001 qualifies; 0x7FC00000 has the top fraction bit set and is quiet, and
// 0x7F800000 has no fraction and is infinity.
bool X87::signalling(uint32_t address, int size) const {
  uint64_t v = 0;
  read(address, &v, size);
  int fraction_bits = size == 4 ? 23 : 52;
  uint64_t fraction = v & ((uint64_t{1} << fraction_bits) - 1);
  uint64_t exponent = (v >> fraction_bits) & (size == 4 ? 0xFF : 0x7FF);
  bool all_ones = exponent == (size == 4 ? 0xFFu : 0x7FFu);
  return all_ones && fraction != 0 && !(fraction >> (fraction_bits - 1));
}

// The stack top lives in top_ and is merged into bits 11 to 13 only when the word is read, so
// those bits of sw_ carry no meaning. With top_ at 7 they read 0x3800.
uint16_t X87::status() const {
  return static_cast<uint16_t>((sw_ & ~0x3800u) | top_ << 11);
}

// The state after FNINIT, also reached after FNSAVE: all exceptions masked, 64-bit precision,
// rounding to nearest. The registers keep their old bits and are merely marked empty.
void X87::reset() {
  cw_ = 0x037F;
  sw_ = 0;
  top_ = 0;
  empty_ = 0xFF;
  fip_ = fdp_ = 0;
  fop_ = 0;
}

// Marks the register full as well as writing it. empty_ goes by physical register, so the marks
// stay with the values when top_ moves.
void X87::set(int i, long double v) {
  regs_[phys(i)] = v;
  empty_ = static_cast<uint8_t>(empty_ & ~(1u << phys(i)));
}

// Steps the top down first, wrapping from 0 to 7, and overwrites what is there. The register it
// lands on is ST(7) before the push, which is why callers test empty(7) beforehand.
void X87::push(long double v) {
  top_ = (top_ - 1) & 7;
  set(0, v);
}

// Marks the old top empty but leaves its bits in place, and does not check that it was full.
void X87::pop() {
  empty_ = static_cast<uint8_t>(empty_ | 1u << top_);
  top_ = (top_ + 1) & 7;
}

// Records the flags and answers whether one of them is unmasked. With ZE (0x04) the control word
// 0x037F gives false and 0x037B gives true. SF lies outside `exceptions`, so in a stack fault the
// IE that comes with it decides.
bool X87::raise(uint16_t flags) {
  sw_ = static_cast<uint16_t>(sw_ | flags);
  if (!(flags & exceptions & ~cw_)) return false;
  // The error line goes up with ES (an interrupt controller sees it once until an
  // FNCLEX takes it down again).
  if (!(sw_ & es)) signalled_ = true;
  // Must follow the test above: if ES were set first, signalled_ would never go up.
  sw_ |= es | busy;
  return true;
}

// Weighs the flags already recorded against new masks, as after FLDCW or FLDENV. If ZE is set,
// loading 0x037B brings ES up at once, and loading 0x037F takes it down again.
void X87::update_error() {
  if (!(sw_ & exceptions & ~cw_)) {
    sw_ = static_cast<uint16_t>(sw_ & ~(es | busy));
    return;
  }
  if (!(sw_ & es)) signalled_ = true;
  sw_ |= es | busy;
}

// A stack fault with C1 clear means an empty register was read; overflow below sets C1 for a push
// onto a full one. When the answer is true the fault is unmasked and the caller leaves the
// registers alone; when false it supplies the indefinite.
bool X87::underflow() {
  sw_ = static_cast<uint16_t>(sw_ & ~c1);
  return raise(ie | sf);
}

bool X87::overflow() {
  sw_ |= c1;
  return raise(ie | sf);
}

// Leaves x and y untouched and raises nothing when either register is empty; the caller then calls
// underflow.
bool X87::operands(int a, int b, long double& x, long double& y) {
  if (!empty(a) && !empty(b)) {
    x = st(a), y = st(b);
    return true;
  }
  return false;
}

// An operation's flags: true when they let it store its result (no unmasked invalid
// operation, denormal or zero divide; for a store to memory, no unmasked overflow or
// underflow either).
namespace {
// A register still gets a result after an unmasked overflow or underflow, brought into range by
// bias_adjusted, but memory has no such form and gets nothing. Precision stops neither, since the
// rounded result is valid.
bool stores(uint16_t unmasked, bool to_memory) {
  uint16_t stopping = X87::ie | X87::de | X87::ze;
  if (to_memory) stopping |= X87::oe | X87::ue;
  return !(unmasked & stopping);
}
}  // namespace

namespace {

// v times 2^k, exact while the result stays normal.
LD scaled(LD v, int k) {
  LD r;
  // The status word is dropped on purpose: flags from this scaling are not the guest's.
  host_scale(v, static_cast<LD>(k), r);
  return r;
}

// The arithmetic of kind 0 (add), 1 (mul), 4 (sub), 5 (subr), 6 (div), 7 (divr).
uint16_t host_arith(int kind, LD a, LD b, LD& r) {
  // The kinds are the reg field of the opcode; 2 and 3 are compares and are sent elsewhere by the
  // callers. The reversed forms swap the operands: kind 5 with a = 2 and b = 5 gives 3.
  switch (kind) {
    case 0:
      return host_add(a, b, r);
    case 1:
      return host_mul(a, b, r);
    case 4:
      return host_sub(a, b, r);
    case 5:
      return host_sub(b, a, r);
    case 6:
      return host_div(a, b, r);
    default:
      return host_div(b, a, r);
  }
}

// The 387's answer to an unmasked overflow (or underflow) in a register: the result
// rounded as if the exponent had no bound, then divided (multiplied) by 2^24576, which
// brings it back into range; its precision flag and C1 are that result's. The operands
// are scaled so that their result is that one: both by 2^-12288 for a product, the
// dividend down and the divisor up for a quotient, both by 2^-24576 for a sum (by the
// opposite powers for an underflow).
uint16_t bias_adjusted(int kind, LD a, LD b, bool overflow, LD& r) {
  constexpr int half = 12288, whole = 24576;
  int sign = overflow ? -1 : 1;
  // 2^10000 squared is 2^20000, above the range. Each factor scaled by 2^-12288 is 2^-2288, and
  // their product 2^-4576 is 2^20000 divided by 2^24576.
  if (kind == 1) return host_arith(kind, scaled(a, sign * half), scaled(b, sign * half), r);
  if (kind == 6) return host_arith(kind, scaled(a, sign * half), scaled(b, -sign * half), r);
  // Here `b` is the dividend, so the two scalings trade places.
  if (kind == 7) return host_arith(kind, scaled(a, -sign * half), scaled(b, sign * half), r);
  // A sum needs the full factor on both terms: 2^16383 twice becomes 2^-8193 twice, whose sum
  // 2^-8192 is 2^16384 divided by 2^24576.
  return host_arith(kind, scaled(a, sign * whole), scaled(b, sign * whole), r);
}

}  // namespace

// dest = dest op src: `a` the destination's value, `b` the source's.
void X87::arith(int kind, int dest, long double a, long double b, bool pop_after) {
  LD r;
  uint16_t f = host_arith(kind, a, b, r);
  uint16_t unmasked = static_cast<uint16_t>(f & exceptions & ~cw_);
  // The second pass replaces `r` and supplies PE and C1, while OE or UE stays from the first pass,
  // since the rescaled operation no longer overflows or underflows.
  if (stores(unmasked, false) && (unmasked & (oe | ue))) {
    uint16_t g = bias_adjusted(kind, a, b, (unmasked & oe) != 0, r);
    f = static_cast<uint16_t>((f & ~(pe | c1)) | (g & (pe | c1)));
  }
  raise(f & exceptions);
  // Leaving before the store and the pop keeps both operands where they were, for the guest's
  // exception handler to find.
  if (!stores(unmasked, false)) return;
  sw_ = static_cast<uint16_t>((sw_ & ~c1) | (f & c1));
  set(dest, r);
  if (pop_after) pop();
}

void X87::compare(long double a, long double b, bool unordered, int pops) {
  uint16_t f = host_compare(a, b, unordered);
  // An unmasked exception leaves the condition codes and the stack as they were. Otherwise C1 is
  // cleared along with the old codes.
  if (raise(f & exceptions)) return;
  sw_ = static_cast<uint16_t>((sw_ & ~codes) | (f & (c0 | c2 | c3)));
  for (int i = 0; i < pops; ++i) pop();
}

void X87::compare_eflags(int i, bool unordered, bool pop_after, uint32_t& eflags) {
  constexpr uint32_t CF = 0x01, PF = 0x04, AF = 0x10, ZF = 0x40, SF = 0x80, OF = 0x800;
  // Starts as the unordered answer, which is what an empty register gives when the stack fault is
  // masked.
  uint16_t f = c0 | c2 | c3;
  sw_ = static_cast<uint16_t>(sw_ & ~c1);
  if (empty(0) || empty(i)) {
    if (underflow()) return;
  } else {
    f = host_compare(st(0), st(i), unordered);
    if (raise(f & exceptions)) return;
  }
  // The flags follow an unsigned integer compare: 1 against 2 sets C0 and so CF, which makes JB
  // jump; equal values set ZF, and unordered sets CF, PF and ZF. An unmasked exception has
  // returned before this, with EFLAGS untouched.
  eflags &= ~(CF | PF | AF | ZF | SF | OF);
  if (f & c0) eflags |= CF;
  if (f & c2) eflags |= PF;
  if (f & c3) eflags |= ZF;
  if (pop_after) pop();
}

// A push of a value loaded with `flags`.
bool X87::load(long double v, uint16_t flags) {
  sw_ = static_cast<uint16_t>(sw_ & ~c1);
  // The full stack is tested before the flags of the load are raised, so a signalling NaN loaded
  // onto a full stack reports just the stack fault.
  if (!empty(7)) {
    if (!overflow()) push(indefinite());
    return true;
  }
  if (raise(flags & exceptions) && !stores(flags & exceptions & ~cw_, false)) return true;
  push(v);
  return true;
}

// FST and FSTP to memory: reals of 4, 8 or 10 bytes.
bool X87::store(long double v, int size, uint32_t address, bool pop_after) {
  uint8_t out[10];
  if (size == 10) {
    // Ten bytes are the register's own format: the bits are copied without conversion, so no flag
    // can arise, not even for a signalling NaN.
    std::memcpy(out, &v, 10);
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
  } else {
    uint16_t f = host_store(v, size, false, out);
    uint16_t unmasked = static_cast<uint16_t>(f & exceptions & ~cw_);
    raise(f & exceptions);
    // The value has so far reached only the local buffer, so an unmasked exception leaves the
    // guest's memory and stack unchanged.
    if (!stores(unmasked, true)) return true;
    sw_ = static_cast<uint16_t>((sw_ & ~c1) | (f & c1));
  }
  write(address, out, size);
  if (pop_after) pop();
  return true;
}

void X87::store_integer(int bytes, uint32_t address, bool pop_after) {
  uint8_t out[8];
  if (empty(0)) {
    if (underflow()) return;
    std::memset(out, 0, sizeof out);
    // With two bytes this makes 0x8000, or -32768, the same as the host stores for a value that
    // does not fit.
    out[bytes - 1] = 0x80;  // the integer indefinite
  } else {
    // A value out of range raises IE: 40000.0 into two bytes gives the integer indefinite if that
    // is masked, and no store at all if it is not.
    uint16_t f = host_store(st(0), bytes, true, out);
    uint16_t unmasked = static_cast<uint16_t>(f & exceptions & ~cw_);
    raise(f & exceptions);
    if (!stores(unmasked, true)) return;
    sw_ = static_cast<uint16_t>((sw_ & ~c1) | (f & c1));
  }
  write(address, out, bytes);
  if (pop_after) pop();
}

void X87::store_bcd(uint32_t address) {
  uint8_t out[10];
  if (empty(0)) {
    if (underflow()) return;
    const uint8_t bcd_indefinite[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
    std::memcpy(out, bcd_indefinite, 10);
  } else {
    // Size 10 without `integer` selects the BCD branch of host_store, which rounds to a whole
    // number of up to 18 digits.
    uint16_t f = host_store(st(0), 10, false, out);
    uint16_t unmasked = static_cast<uint16_t>(f & exceptions & ~cw_);
    raise(f & exceptions);
    if (!stores(unmasked, true)) return;
    sw_ = static_cast<uint16_t>((sw_ & ~c1) | (f & c1));
  }
  write(address, out, 10);
  pop();
}

// FXAM: the class of ST(0) in C3, C2, C0 and its sign in C1.
void X87::examine() {
  Bits b = bits_of(regs_[phys(0)]);
  uint16_t f = (b.sign_exponent & 0x8000) ? c1 : 0;
  int exponent = b.sign_exponent & 0x7FFF;
  bool integer_bit = b.mantissa >> 63;
  // Emptiness comes first because a popped register still holds its bits; its sign is reported
  // too. Then 1.0 gives C2, zero C3, a denormal C3 and C2, infinity C2 and C0, a NaN C0, and a
  // form with a wrongly clear integer bit none.
  if (empty(0))
    f |= c3 | c0;
  else if (exponent == 0x7FFF)
    f |= !integer_bit ? 0 : (b.mantissa << 1) == 0 ? c2 | c0 : c0;
  else if (exponent == 0)
    f |= b.mantissa == 0 ? c3 : c3 | c2;
  else
    f |= integer_bit ? c2 : 0;
  sw_ = static_cast<uint16_t>((sw_ & ~codes) | f);
}

// D9 E0-FF: the instructions on ST(0) without an operand.
bool X87::unary(uint8_t modrm) {
  LD x = 0, y = 0, r = 0, pushed = 0;
  uint16_t f = 0;
  // The low five bits turn E0 to FF into 0 to 0x1F. Codes without an instruction reach the default
  // and return false with nothing changed.
  int code = modrm & 0x1F;
  auto needs = [&](int n) {  // ST(0), or ST(0) and ST(1), not empty
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    if (!empty(0) && (n < 2 || !empty(1))) {
      // y takes ST(1) even when a single operand was asked for; the cases that ask for one do not
      // use it.
      x = st(0), y = st(1);
      return true;
    }
    return false;
  };
  // The masked answer to an empty operand: the indefinite in the destination.
  auto empty_operand = [&](int dest) {
    if (!underflow()) set(dest, indefinite());
  };
  // The common end of an operation: raises its flags and stores unless they forbid it. Callers
  // push, pop or set further codes only when it answers true.
  auto result = [&](int dest, uint16_t flags, LD value) {
    uint16_t unmasked = static_cast<uint16_t>(flags & exceptions & ~cw_);
    raise(flags & exceptions);
    if (!stores(unmasked, false)) return false;
    sw_ = static_cast<uint16_t>((sw_ & ~c1) | (flags & c1));
    set(dest, value);
    return true;
  };
  switch (code) {
    case 0x00:    // FCHS
    case 0x01: {  // FABS
      if (!needs(1)) return empty_operand(0), true;
      // Sign changes work on the bits, so even a signalling NaN passes without raising anything.
      Bits b = bits_of(x);
      uint16_t se = code == 0 ? b.sign_exponent ^ 0x8000 : b.sign_exponent & 0x7FFF;
      set(0, from_bits(b.mantissa, se));
      return true;
    }
    case 0x04:  // FTST
      if (!needs(1)) {
        if (!underflow()) sw_ |= c0 | c2 | c3;
        return true;
      }
      f = host_test(x);
      if (raise(f & exceptions)) return true;
      sw_ = static_cast<uint16_t>((sw_ & ~codes) | (f & (c0 | c2 | c3)));
      return true;
    case 0x05:
      examine();
      return true;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
      // Only the value counts here, so the flags in `f` are not raised. A full stack replaces the
      // constant with the indefinite.
      f = host_constant(code - 8, r);
      sw_ = static_cast<uint16_t>(sw_ & ~c1);
      if (!empty(7)) {
        if (!overflow()) push(indefinite());
        return true;
      }
      push(r);
      return true;
    case 0x10:  // F2XM1
      if (!needs(1)) return empty_operand(0), true;
      f = host_f2xm1(x, r);
      result(0, f, r);
      return true;
    case 0x11:  // FYL2X
    case 0x13:  // FPATAN
    case 0x19:  // FYL2XP1
      if (!needs(2)) {
        // The answer goes to ST(1) before the pop, which then makes it the new ST(0).
        if (!underflow()) set(1, indefinite()), pop();
        return true;
      }
      f = code == 0x11   ? host_yl2x(x, y, r)
          : code == 0x13 ? host_patan(x, y, r)
                         : host_yl2xp1(x, y, r);
      if (result(1, f, r)) pop();
      return true;
    case 0x12:  // FPTAN
    case 0x1B:  // FSINCOS
      if (!needs(1) || !empty(7)) {
        // An empty ST(0) counts as underflow, an occupied ST(7) as overflow. Masked, either one
        // leaves two indefinites, as the instruction would have left two results.
        if (empty(0) ? !underflow() : !overflow()) set(0, indefinite()), push(indefinite());
        return true;
      }
      f = code == 0x12 ? host_ptan(x, r, pushed) : host_sincos(x, r, pushed);
      // The operand stays in ST(0) and nothing is pushed; C2 tells the program to reduce it and
      // try again.
      if (f & c2) {  // out of range: nothing done
        sw_ = static_cast<uint16_t>((sw_ & ~c2) | c2);
        return true;
      }
      // The tangent or sine must be in place before the push renumbers the stack; the 1.0 of FPTAN
      // or the cosine of FSINCOS then goes on top.
      if (result(0, f, r)) {
        sw_ = static_cast<uint16_t>(sw_ & ~c2);
        push(pushed);
      }
      return true;
    case 0x14: {  // FXTRACT
      if (!needs(1) || !empty(7)) {
        if (empty(0) ? !underflow() : !overflow()) set(0, indefinite()), push(indefinite());
        return true;
      }
      LD exponent;
      f = host_xtract(x, exponent, pushed);
      if (result(0, f, exponent)) push(pushed);
      return true;
    }
    case 0x15:  // FPREM1
    case 0x18:  // FPREM
      if (!needs(2)) return empty_operand(0), true;
      f = code == 0x18 ? host_prem(x, y, r) : host_prem1(x, y, r);
      // C2 set means the reduction is incomplete and must be repeated; when it is clear, C0, C3
      // and C1 hold quotient bits 2, 1 and 0, so C1 is no rounding flag here. 17 by 5 has quotient
      // 3 and sets C3 and C1. For 14 by 5 FPREM leaves 4 and FPREM1, rounding the quotient to
      // nearest, -1.
      if (result(0, f, r)) sw_ = static_cast<uint16_t>((sw_ & ~codes) | (f & codes));
      return true;
    case 0x16:  // FDECSTP
      // Only the top moves: unlike a push or a pop, this changes neither the contents nor the
      // empty marks.
      top_ = (top_ - 1) & 7;
      sw_ = static_cast<uint16_t>(sw_ & ~c1);
      return true;
    case 0x17:  // FINCSTP
      top_ = (top_ + 1) & 7;
      sw_ = static_cast<uint16_t>(sw_ & ~c1);
      return true;
    case 0x1A:  // FSQRT
      if (!needs(1)) return empty_operand(0), true;
      f = host_sqrt(x, r);
      result(0, f, r);
      return true;
    case 0x1C:  // FRNDINT
      if (!needs(1)) return empty_operand(0), true;
      f = host_rndint(x, r);
      result(0, f, r);
      return true;
    case 0x1D: {  // FSCALE
      if (!needs(2)) return empty_operand(0), true;
      f = host_scale(x, y, r);
      // Unmasked, an overflow or underflow is the result brought back by 2^24576.
      uint16_t unmasked = static_cast<uint16_t>(f & ~cw_);
      if ((unmasked & (oe | ue)) && !(unmasked & (ie | de))) {
        // The scale is a whole number: taken as an integer (a larger one overflows as
        // well when brought back), it moves exactly.
        constexpr int64_t bound = 1 << 20;
        // Bounded before the conversion, because a long double outside the range of int64_t has no
        // defined result. The cast cuts toward zero as FSCALE does: x = 1 and y = 20000.7 give n =
        // 20000, then -4576 after an unmasked overflow.
        int64_t n = y > bound ? bound : y < -bound ? -bound : static_cast<int64_t>(y);
        n += (unmasked & oe) ? -24576 : 24576;
        uint16_t g = host_scale(x, static_cast<LD>(n), r);
        f = static_cast<uint16_t>((f & ~(pe | c1)) | (g & (pe | c1)));
      }
      result(0, f, r);
      return true;
    }
    case 0x1E:  // FSIN
    case 0x1F:  // FCOS
      if (!needs(1)) return empty_operand(0), true;
      f = code == 0x1E ? host_sin(x, r) : host_cos(x, r);
      // The operand is out of range and stays in ST(0); a completed operation clears C2 below, so
      // the program can tell the two apart.
      if (f & c2) {
        sw_ |= c2;
        return true;
      }
      if (result(0, f, r)) sw_ = static_cast<uint16_t>(sw_ & ~c2);
      return true;
    default:
      return false;
  }
}

uint16_t X87::tags() const {
  uint16_t t = 0;
  // Going from register 7 down leaves register 0 in the lowest two bits. With just 1.0 pushed
  // after a reset, register 7 is valid and the rest empty: 0x3FFF.
  for (int p = 7; p >= 0; --p) {
    t = static_cast<uint16_t>(t << 2);
    if ((empty_ >> p) & 1) {
      t |= 3;
      continue;
    }
    Bits b = bits_of(regs_[p]);
    int exponent = b.sign_exponent & 0x7FFF;
    // empty_ tells only empty from full, so zero (1), special (2) and valid (0) are worked out
    // from the contents on each read.
    if (exponent == 0 && b.mantissa == 0)
      t |= 1;
    else if (exponent == 0 || exponent == 0x7FFF || !(b.mantissa >> 63))
      t |= 2;
  }
  return t;
}

// FSTENV and FSAVE's first part, in real mode's layouts: 7 words, or 7 doublewords with
// 32-bit operands; the instruction's and operand's addresses are linear.
void X87::store_env(uint32_t address, bool o32) {
  // A linear address is split: the low 16 bits in one field, the rest from bit 12 of the next,
  // where the instruction's address shares the field with the opcode. An fip_ of 0x12345 gives
  // 0x2345, then 0x1000 combined with fop_.
  uint32_t v[7] = {
      cw_,           status(),        tags(), fip_ & 0xFFFF, (fip_ >> 16 << 12) | (fop_ & 0x7FFu),
      fdp_ & 0xFFFF, fdp_ >> 16 << 12};
  int size = o32 ? 4 : 2;
  for (int i = 0; i < 7; ++i) {
    uint32_t w = o32 ? v[i] : v[i] & 0xFFFF;
    write(address + static_cast<uint32_t>(i * size), &w, size);
  }
}

void X87::load_env(uint32_t address, bool o32) {
  int size = o32 ? 4 : 2;
  uint32_t v[7] = {};
  for (int i = 0; i < 7; ++i) read(address + static_cast<uint32_t>(i * size), &v[i], size);
  cw_ = static_cast<uint16_t>(v[0]);
  top_ = (v[1] >> 11) & 7;
  // The top goes to top_, and ES and busy are left out because they follow from the flags and
  // masks; update_error works them out below, once cw_ and sw_ are both loaded.
  sw_ = static_cast<uint16_t>(v[1] & ~0x3800u & ~(es | busy));
  // Only tag 3 matters: the other three mean full, and tags() derives them again from the
  // contents.
  empty_ = 0;
  for (int p = 0; p < 8; ++p)
    if (((v[2] >> (2 * p)) & 3) == 3) empty_ = static_cast<uint8_t>(empty_ | 1u << p);
  uint32_t high = o32 ? 0xFFFF : 0xF;
  fip_ = (v[3] & 0xFFFF) | ((v[4] >> 12) & high) << 16;
  fop_ = static_cast<uint16_t>(v[4] & 0x7FF);
  fdp_ = (v[5] & 0xFFFF) | ((v[6] >> 12) & high) << 16;
  update_error();
}

// False for the control forms that run without checking for a pending exception: FNSTENV, FNSTCW,
// FNSAVE, FNSTSW, FNCLEX and FNINIT. An exception handler needs them to read and clear the error
// while it is still pending.
bool X87::waits(uint8_t op, uint8_t modrm) {
  int reg = (modrm >> 3) & 7;
  if (modrm < 0xC0) {
    if (op == 0xD9) return reg != 6 && reg != 7;
    if (op == 0xDD) return reg != 6 && reg != 7;
    return true;
  }
  if (op == 0xDB) return modrm != 0xE2 && modrm != 0xE3;
  if (op == 0xDF) return modrm != 0xE0;
  return true;
}

// Returns false only for an encoding it does not know; an exception shows in sw_ and signalled_
// instead. `op` must be D8 to DF, since any other value would be taken as DF. `ax` is written by
// FNSTSW AX alone; the conditional moves read `eflags`, and the FCOMI family writes it.
bool X87::execute(const Insn& in, uint16_t& ax, uint32_t& eflags) {
  const uint8_t op = in.op, mrm = in.modrm;
  const int reg = (mrm >> 3) & 7, i = mrm & 7;
  const bool mem = mrm < 0xC0;
  const uint32_t at = in.address;

  // The control instructions leave the last instruction's addresses as they were.
  if (mem && op == 0xD9 && reg >= 4) {
    uint16_t w;
    switch (reg) {
      case 4:
        load_env(at, in.o32);
        return true;
      case 5:
        read(at, &w, 2);
        cw_ = w;
        update_error();
        return true;
      case 6:
        store_env(at, in.o32);
        // Masked only after the store, so the saved environment holds the guest's own masks.
        cw_ |= exceptions;
        return true;
      default:
        write(at, &cw_, 2);
        return true;
    }
  }
  if (mem && op == 0xDD && reg >= 4) {
    // The eight registers follow the environment, ten bytes each, for 108 bytes in all with 32-bit
    // operands and 94 with 16-bit ones.
    int env = in.o32 ? 28 : 14;
    switch (reg) {
      case 4:  // FRSTOR
        load_env(at, in.o32);
        for (int k = 0; k < 8; ++k) {
          LD v = 0;
          read(at + static_cast<uint32_t>(env + 10 * k), &v, 10);
          // Written directly and not through set, which would mark the register full and undo the
          // tags load_env has just loaded. phys needs the new top, so the environment must come
          // first.
          regs_[phys(k)] = v;
        }
        return true;
      case 5:
        return false;
      case 6:  // FNSAVE
        store_env(at, in.o32);
        for (int k = 0; k < 8; ++k)
          write(at + static_cast<uint32_t>(env + 10 * k), &regs_[phys(k)], 10);
        // Only after the registers are stored, because phys depends on the top that this clears.
        reset();
        return true;
      default: {  // FNSTSW m16
        uint16_t s = status();
        write(at, &s, 2);
        return true;
      }
    }
  }
  if (!mem && op == 0xDB && mrm == 0xE2) {  // FNCLEX
    // The condition codes and the top survive. With ES down, the next unmasked exception raises
    // signalled_ again.
    sw_ = static_cast<uint16_t>(sw_ & ~(exceptions | sf | es | busy));
    return true;
  }
  if (!mem && op == 0xDB && mrm == 0xE3) {
    reset();
    return true;
  }
  if (!mem && op == 0xDF && mrm == 0xE0) {
    ax = status();
    return true;
  }

  // Kept so that an unknown encoding can put them back.
  const uint32_t old_fip = fip_, old_fdp = fdp_;
  const uint16_t old_fop = fop_;
  fip_ = in.ip;
  // The low three bits of the opcode and the ModRM byte make eleven bits: D9 FA is stored as
  // 0x1FA.
  fop_ = static_cast<uint16_t>((op & 7) << 8 | mrm);
  if (mem) fdp_ = in.address;
  // Stays in force until execute returns, so each helper called below, including those in arith
  // and unary, runs with the guest's rounding and precision.
  Host host(cw_);
  LD x = 0, y = 0;
  bool known = true;
  auto load_operand = [&](int size, bool integer, LD& v) {
    uint8_t buf[10];
    read(at, buf, size);
    return host_load(buf, size, integer, v);
  };
  // The arithmetic on ST(0) with a memory operand.
  auto memory_arith = [&](int size, bool integer) {
    LD src;
    // The operand is converted now, but its flags wait until ST(0) is known to be full: with an
    // empty ST(0) only the stack fault is reported.
    uint16_t f = load_operand(size, integer, src);
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    if (empty(0)) {
      if (underflow()) return;
      if (reg == 2 || reg == 3) {  // unordered
        sw_ |= c0 | c2 | c3;
        if (reg == 3) pop();
      } else {
        set(0, indefinite());
      }
      return;
    }
    // An unmasked invalid or denormal operand stops here, before the arithmetic is tried.
    if (raise(f & exceptions) && !stores(f & exceptions & ~cw_, false)) return;
    if (reg == 2 || reg == 3) {
      compare(st(0), src, false, reg == 3 ? 1 : 0);
      return;
    }
    // A signalling NaN of 4 or 8 bytes against a NaN in ST(0): the load made the operand
    // quiet, where the 387 answers a quiet NaN in ST(0) with it, and of two signalling
    // ones takes the larger significand (made quiet).
    if (!integer && signalling(at, size) && is_nan(st(0))) {
      // ST(0) already holds the answer; the load has raised IE, which must be masked to get this
      // far.
      if (quiet_nan(st(0))) return;
      constexpr uint64_t quiet = uint64_t{1} << 62;
      Bits mine = bits_of(st(0)), theirs = bits_of(src);
      // The quiet bit is left out of the comparison because the load has set it in `theirs` and
      // not in `mine`; counted, it would make the memory operand win every time. On a tie ST(0) is
      // kept.
      Bits chosen = (theirs.mantissa & ~quiet) > (mine.mantissa & ~quiet) ? theirs : mine;
      set(0, from_bits(chosen.mantissa | quiet, chosen.sign_exponent));
      return;
    }
    arith(reg, 0, st(0), src, false);
  };
  // The arithmetic between ST(0) and ST(i): the destination ST(d).
  auto register_arith = [&](int kind, int d, bool pop_after) {
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    // x is the destination and y the other operand, whichever of the two is ST(0), as arith
    // expects.
    if (!operands(d, d == 0 ? i : 0, x, y)) {
      if (!underflow()) {
        set(d, indefinite());
        if (pop_after) pop();
      }
      return;
    }
    arith(kind, d, x, y, pop_after);
  };
  auto register_compare = [&](int j, bool unordered, int pops) {
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    if (!operands(0, j, x, y)) {
      if (!underflow()) {
        // A masked stack fault compares as unordered, and the pops still take place.
        sw_ |= c0 | c2 | c3;
        for (int k = 0; k < pops; ++k) pop();
      }
      return;
    }
    compare(x, y, unordered, pops);
  };
  auto fcmov = [&](bool condition) {
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    // Without the condition nothing is read, so an empty ST(i) raises no fault.
    if (!condition) return;
    if (empty(i)) {
      if (!underflow()) set(0, indefinite());
      return;
    }
    set(0, st(i));
  };
  // FXCH: an empty register is the indefinite first, when that is masked.
  auto exchange = [&] {
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    if (empty(0) || empty(i)) {
      if (underflow()) return;
      // Each empty side is filled on its own, so the full one keeps its value and the swap below
      // applies to both cases.
      if (empty(0)) set(0, indefinite());
      if (empty(i)) set(i, indefinite());
    }
    LD t = st(0);
    set(0, st(i));
    set(i, t);
  };
  // FST and FSTP ST(i).
  auto store_register = [&](bool pop_after) {
    sw_ = static_cast<uint16_t>(sw_ & ~c1);
    if (empty(0)) {
      if (underflow()) return;
      set(i, indefinite());
    } else {
      set(i, st(0));
    }
    // The pop comes last because `i` counts from the old top. FSTP ST(0) thus writes the register
    // onto itself and amounts to a plain pop.
    if (pop_after) pop();
  };
  constexpr uint32_t CF = 0x01, PF = 0x04, ZF = 0x40;

  switch (op) {
    case 0xD8:
      if (mem)
        memory_arith(4, false);
      else if (reg == 2 || reg == 3)
        register_compare(i, false, reg == 3 ? 1 : 0);
      else
        register_arith(reg, 0, false);
      break;
    // With a register destination ST(i), the subtract and divide encodings are swapped in pairs
    // against D8, which `reg ^ 1` undoes: DC E9 has reg 5, becomes kind 4, and computes ST(1) -
    // ST(0).
    case 0xDC:
      if (mem)
        memory_arith(8, false);
      else if (reg == 2 || reg == 3)  // the 387's other encodings of FCOM and FCOMP
        register_compare(i, false, reg == 3 ? 1 : 0);
      else
        register_arith(reg >= 4 ? reg ^ 1 : reg, i, false);
      break;
    case 0xDA:
      if (mem) {
        memory_arith(4, true);
      } else if (mrm == 0xE9) {  // FUCOMPP
        register_compare(1, true, 2);
      } else if (reg < 4) {  // FCMOVB, FCMOVE, FCMOVBE, FCMOVU
        bool cond = reg == 0   ? (eflags & CF)
                    : reg == 1 ? (eflags & ZF)
                    : reg == 2 ? (eflags & (CF | ZF))
                               : (eflags & PF);
        fcmov(cond);
      } else {
        known = false;
      }
      break;
    // The popping forms of DC, with 16-bit integers in memory. Of the encodings with reg 3 only DE
    // D9 exists.
    case 0xDE:
      if (mem)
        memory_arith(2, true);
      else if (reg == 2)  // another FCOMP
        register_compare(i, false, 1);
      else if (reg == 3 && i == 1)  // FCOMPP
        register_compare(1, false, 2);
      else if (reg == 3)
        known = false;
      else
        register_arith(reg >= 4 ? reg ^ 1 : reg, i, true);
      break;
    case 0xD9:
      if (mem) {
        switch (reg) {
          case 0: {
            LD v;
            uint16_t f = load_operand(4, false, v);
            load(v, f);
            break;
          }
          case 2:
          case 3:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            if (empty(0)) {
              if (!underflow()) {
                // 0xFFC00000, the indefinite as a 4-byte real, in the guest's byte order. An
                // unmasked fault writes nothing and does not pop.
                const uint8_t real4_indefinite[4] = {0, 0, 0xC0, 0xFF};
                write(at, real4_indefinite, 4);
                if (reg == 3) pop();
              }
              break;
            }
            store(st(0), 4, at, reg == 3);
            break;
          default:
            known = false;
        }
      } else if (reg == 0) {  // FLD ST(i)
        sw_ = static_cast<uint16_t>(sw_ & ~c1);
        // A full stack is tested before an empty source, so when both hold, overflow is the fault
        // reported.
        if (!empty(7)) {
          if (!overflow()) push(indefinite());
        } else if (empty(i)) {
          if (!underflow()) push(indefinite());
        } else {
          push(st(i));
        }
      } else if (reg == 1) {  // FXCH
        exchange();
      } else if (mrm == 0xD0) {  // FNOP
      } else if (reg == 3) {     // the 387's other encoding of FSTP ST(i)
        store_register(true);
      } else if (reg >= 4) {
        known = unary(mrm);
      } else {
        known = false;
      }
      break;
    case 0xDB:
      if (mem) {
        switch (reg) {
          case 0: {
            LD v;
            uint16_t f = load_operand(4, true, v);
            load(v, f);
            break;
          }
          case 2:
          case 3:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            store_integer(4, at, reg == 3);
            break;
          case 5: {
            LD v = 0;
            read(at, &v, 10);
            // The bytes are already in the register's format and need no conversion, hence no
            // flags: only a full stack can raise anything.
            load(v, 0);
            break;
          }
          case 7:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            if (empty(0)) {
              if (!underflow()) {
                LD v = indefinite();
                write(at, &v, 10);
                pop();
              }
              break;
            }
            store(st(0), 10, at, true);
            break;
          default:
            known = false;
        }
      } else if (reg < 4) {  // FCMOVNB, FCMOVNE, FCMOVNBE, FCMOVNU
        bool cond = reg == 0   ? (eflags & CF)
                    : reg == 1 ? (eflags & ZF)
                    : reg == 2 ? (eflags & (CF | ZF))
                               : (eflags & PF);
        // The conditions are the same as under DA, and negated here.
        fcmov(!cond);
      } else if (mrm == 0xE0 || mrm == 0xE1 || mrm == 0xE4) {
        // FENI, FDISI (the 8087's) and FSETPM (the 287's): nothing on a 387.
      } else if (reg == 5) {  // FUCOMI
        compare_eflags(i, true, false, eflags);
      } else if (reg == 6) {  // FCOMI
        compare_eflags(i, false, false, eflags);
      } else {
        known = false;
      }
      break;
    case 0xDD:
      if (mem) {
        switch (reg) {
          case 0: {
            LD v;
            uint16_t f = load_operand(8, false, v);
            load(v, f);
            break;
          }
          case 2:
          case 3:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            if (empty(0)) {
              if (!underflow()) {
                const uint8_t real8_indefinite[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0xFF};
                write(at, real8_indefinite, 8);
                if (reg == 3) pop();
              }
              break;
            }
            store(st(0), 8, at, reg == 3);
            break;
          default:
            known = false;
        }
      } else {
        switch (reg) {
          case 0:  // FFREE
            // Marks the register empty without moving the top, so the others keep their numbers.
            empty_ = static_cast<uint8_t>(empty_ | 1u << phys(i));
            break;
          case 1:  // another FXCH
            exchange();
            break;
          case 2:  // FST ST(i)
          case 3:  // FSTP ST(i)
            store_register(reg == 3);
            break;
          case 4:
            register_compare(i, true, 0);
            break;
          case 5:
            register_compare(i, true, 1);
            break;
          default:
            known = false;
        }
      }
      break;
    default:  // DF
      if (mem) {
        switch (reg) {
          case 0:
          case 5: {
            LD v;
            uint16_t f = load_operand(reg == 0 ? 2 : 8, true, v);
            load(v, f);
            break;
          }
          case 4: {  // FBLD
            LD v;
            // Size 10 without `integer` selects the BCD branch of host_load.
            uint16_t f = load_operand(10, false, v);
            load(v, f);
            break;
          }
          case 2:
          case 3:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            store_integer(2, at, reg == 3);
            break;
          case 6:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            // Takes no pop argument, as FBSTP has no form that keeps ST(0).
            store_bcd(at);
            break;
          case 7:
            sw_ = static_cast<uint16_t>(sw_ & ~c1);
            store_integer(8, at, true);
            break;
          default:
            known = false;
        }
      } else {
        switch (reg) {
          case 0:  // FFREEP
            empty_ = static_cast<uint8_t>(empty_ | 1u << phys(i));
            pop();
            break;
          case 1:  // another FXCH
            exchange();
            break;
          case 2:
          case 3:  // other encodings of FSTP ST(i)
            store_register(true);
            break;
          case 5:  // FUCOMIP
            compare_eflags(i, true, true, eflags);
            break;
          case 6:  // FCOMIP
            compare_eflags(i, false, true, eflags);
            break;
          default:
            known = false;
        }
      }
      break;
  }
  if (!known) {
    // Unknown encodings have changed nothing else by now, so with these three restored the
    // coprocessor is as it was before the call.
    fip_ = old_fip, fdp_ = old_fdp, fop_ = old_fop;
    return false;
  }
  return true;
}

}  // namespace realmode
