/*
 * Runs real-mode x86 code in two ways that share one register file and one set of helpers. run()
 * looks up the block decoded at CS:IP, or has Decoder make one, and calls its first handler, which
 * goes on to the next until one leaves; what the decoder refuses, and single-stepping, goes to the
 * interpreter in Exec::block. Arithmetic stores its operands and result, and flags() works the
 * flags out on demand, so eflags_ alone may be out of date. Stores are checked against the bytes
 * decoded so far, and a hit drops the blocks of that page, which stay allocated until the running
 * block has returned.
 */
#include "cpu/fast_cpu.h"

#include <algorithm>
#include <cstring>

namespace realmode {

namespace {

// Linear addresses are masked with this, so they wrap at the megabyte: FFFF:0010 is address 0. It
// works because the size is a power of two.
constexpr uint32_t wrap = megabyte - 1;
// The values are the bit positions in EFLAGS itself, so PUSHF, LAHF and the like can move them
// without translation.
constexpr uint32_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080, TF = 0x0100,
                   IF = 0x0200, DF = 0x0400, OF = 0x0800;
// These six flags are the ones that may be pending in the lazy fields; the others are up to date
// in eflags_ at any time, which is why CLI or STD can change it directly.
constexpr uint32_t arith = CF | PF | AF | ZF | SF | OF;
// What POPF may change in real mode (the 386's IOPL and NT, the 486's AC; no CPUID).
constexpr uint32_t popf16 = 0x7FD5, popf32 = 0x47FD5;
// The order is that of the instruction encoding, so a reg field or bits 3 and 4 of PUSH ES, CS, SS
// and DS index seg_ directly (1Eh >> 3 = 3, DS).
enum { ES = 0, CS = 1, SS = 2, DS = 3, FS = 4, GS = 5 };
// Register numbers as encoded. For byte operands 0 to 3 mean the low bytes of the first four, and
// 4 to 7 their high bytes.
enum { AXr = 0, CXr = 1, DXr = 2, BXr = 3, SPr = 4, BPr = 5, SIr = 6, DIr = 7 };

// 32 is a case of its own because shifting a 32-bit 1 by 32 is undefined in C++.
constexpr uint32_t mask_of(int bits) {
  return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
constexpr uint32_t sign_of(int bits) {
  return 1u << (bits - 1);
}
// PF is set when the low byte has an even number of ones, whatever the operand size: 03h sets it,
// 01h does not.
inline uint32_t parity_flag(uint32_t v) {
  return __builtin_parity(v & 0xFF) ? 0 : PF;
}
// The flags a result gives: SF, ZF and PF.
inline uint32_t szp(uint32_t res, int bits) {
  // Bits above the operand size are dropped first: 180h as a byte is 80h, which gives SF, no ZF
  // and, with a single one bit, no PF.
  res &= mask_of(bits);
  return (res == 0 ? ZF : 0) | (res & sign_of(bits) ? SF : 0) | parity_flag(res);
}

template <class T>
constexpr int bits_of() {
  return sizeof(T) * 8;
}

// Sign extension of a T to 32 bits.
template <class T>
int32_t sx(T v) {
  // The narrow signed type does the work: FFh as a byte becomes -1, and the return widens it. At 4
  // bytes the value is merely reinterpreted.
  if constexpr (sizeof(T) == 1) return static_cast<int8_t>(v);
  if constexpr (sizeof(T) == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

}  // namespace

// Works on the memory object's own bytes and page marks, so that object must outlive the CPU.
// code_bytes_ holds one bit for each byte of the megabyte, all zero at first. The callback
// captures `this`, so the destructor has to take it back.
FastCpu::FastCpu(GuestMemory& memory)
    : memory_(memory),
      mem_(memory.data()),
      fpu_(memory.data()),
      recent_(new Recent[recent_size]),
      page_blocks_(code_pages),
      marks_(memory.code_page_marks()),
      code_bytes_(new uint64_t[megabyte / 64]()) {
  memory_.on_code_written(
      [this](uint32_t address, uint32_t count) { code_written(address, count); });
}

// Turns the pending operation into real bits in eflags_ and clears lazy_, so a second call returns
// at once. Anything that reads or replaces part of the arithmetic flags in eflags_ has to call
// this first, or a pending operation would later overwrite the change.
uint32_t FastCpu::flags() {
  if (lazy_ == Lazy::none) return eflags_;
  int bits = lazy_bits_;
  uint32_t m = mask_of(bits), sign = sign_of(bits);
  uint32_t a = lazy_a_ & m, b = lazy_b_ & m, res = lazy_res_ & m;
  uint32_t f = eflags_ & ~arith;
  bool cf = false, of = false;
  switch (lazy_) {
    case Lazy::add:
      // A sum that wrapped is smaller than either operand: as bytes, F0h + 20h = 10h, which is
      // below F0h, so CF is set.
      cf = res < a;
      // Overflow means both operands have one sign and the result the other: 70h + 70h = E0h as
      // bytes.
      of = (a ^ res) & (b ^ res) & sign;
      break;
    case Lazy::adc: {
      // The carry that came in is not stored; it is what remains of the result after both operands
      // are taken off. With it, an equal result also means a carry: FFh + FFh + 1 = FFh.
      bool c = ((res - a - b) & m) != 0;
      cf = c ? res <= a : res < a;
      of = (a ^ res) & (b ^ res) & sign;
      break;
    }
    case Lazy::sub:
      cf = a < b;
      // A subtraction can only overflow when the operands differ in sign, and it did when the
      // result's sign is not the first operand's: 80h - 01h = 7Fh.
      of = (a ^ b) & (a ^ res) & sign;
      break;
    case Lazy::sbb: {
      // Again the borrow is recovered from the numbers. With one, equal operands borrow too: 5 - 5
      // - 1 = FFh sets CF.
      bool c = ((a - b - res) & m) != 0;
      cf = c ? a <= b : a < b;
      of = (a ^ b) & (a ^ res) & sign;
      break;
    }
    case Lazy::inc:
      // INC and DEC leave CF alone; Exec::lazy has put the earlier carry into eflags_ before it
      // recorded this operation.
      cf = eflags_ & CF;
      of = (a ^ res) & (b ^ res) & sign;
      break;
    case Lazy::dec:
      cf = eflags_ & CF;
      of = (a ^ b) & (a ^ res) & sign;
      break;
    case Lazy::logic:
    case Lazy::none:
      break;
  }
  // The carry into bit 4 shows in the exclusive or of operands and result: 0Fh ^ 01h ^ 10h = 1Eh,
  // bit 4 set. The logical operations clear AF, so they are left out.
  if (lazy_ != Lazy::logic) f |= (a ^ b ^ res) & AF;
  f |= (cf ? CF : 0) | (of ? OF : 0) | szp(res, bits);
  eflags_ = f;
  lazy_ = Lazy::none;
  return f;
}

void FastCpu::set_flags(uint32_t f) {
  // Discards a pending operation: the new value replaces its flags. Bits 3 and 5 are forced to 0
  // and bit 1 to 1, whatever the caller passes.
  lazy_ = Lazy::none;
  eflags_ = (f & ~0x28u) | 0x2u;
}

// Gives the 16-bit view a service works with. Calling flags() here settles the pending operation,
// so this is not a pure read.
Registers FastCpu::registers() {
  Registers r;
  r.ax = static_cast<uint16_t>(r_[AXr]), r.cx = static_cast<uint16_t>(r_[CXr]);
  r.dx = static_cast<uint16_t>(r_[DXr]), r.bx = static_cast<uint16_t>(r_[BXr]);
  r.sp = static_cast<uint16_t>(r_[SPr]), r.bp = static_cast<uint16_t>(r_[BPr]);
  r.si = static_cast<uint16_t>(r_[SIr]), r.di = static_cast<uint16_t>(r_[DIr]);
  r.es = seg_[ES], r.cs = seg_[CS], r.ss = seg_[SS], r.ds = seg_[DS];
  r.ip = static_cast<uint16_t>(ip_);
  r.flags = static_cast<uint16_t>(flags());
  return r;
}

void FastCpu::set_registers(const Registers& r) {
  // A service sees 16-bit registers, so the upper halves of the 32-bit ones must survive the trip
  // there and back.
  auto low = [](uint32_t& reg, uint16_t v) { reg = (reg & 0xFFFF0000u) | v; };
  low(r_[AXr], r.ax), low(r_[CXr], r.cx), low(r_[DXr], r.dx), low(r_[BXr], r.bx);
  low(r_[SPr], r.sp), low(r_[BPr], r.bp), low(r_[SIr], r.si), low(r_[DIr], r.di);
  seg_[ES] = r.es, seg_[CS] = r.cs, seg_[SS] = r.ss, seg_[DS] = r.ds;
  ip_ = r.ip;
  flags();
  // r.flags carries the low 16 bits; the upper half of EFLAGS is kept from before.
  set_flags((eflags_ & 0xFFFF0000u) | r.flags);
}

// One run of the interpreter: the state lives in the FastCpu, the decoding of the
// instruction at hand here.
struct Exec {
  FastCpu& c;
  uint8_t* m;
  const uint8_t* marks;
  const uint64_t* decoded_bits;
  explicit Exec(FastCpu& cpu)
      : c(cpu), m(cpu.mem_), marks(cpu.marks_), decoded_bits(cpu.code_bytes_.get()) {}

  // ------------------------------------------------------------ the instruction at hand
  uint32_t start = 0;  // its IP
  bool o32 = false;    // operand size 32
  bool a32 = false;    // address size 32
  int seg = -1;        // segment override
  uint8_t rep = 0;     // F2 or F3
  // Why the interpreter has to hand over to run(): a slice that ends, an unknown opcode or HLT.
  // run() sets it back to `next` before each block.
  enum class Out { next, stop, invalid, halt };
  Out out = Out::next;

  // ------------------------------------------------------------ memory
  uint32_t base(int s) const { return uint32_t{c.seg_[s]} << 4; }
  uint8_t rb(uint32_t lin) const { return m[lin & wrap]; }
  // A store into a page holding decoded code tells the CPU, when it hit bytes decoded,
  // which drops what it decoded from them. `n` bytes at `lin`, not past the megabyte.
  bool decoded(uint32_t lin, uint32_t n) const {
    // The bits for `n` bytes may lie in two words: at bit 62 with n = 4, two come from this word
    // and two from the next. The second read happens only then, so the shift by 64 - bit stays
    // below 64.
    uint32_t bit = lin & 63;
    uint64_t w = decoded_bits[lin >> 6] >> bit;
    if (bit + n > 64) w |= decoded_bits[(lin >> 6) + 1] << (64 - bit);
    return w & ((1u << n) - 1);
  }
  // Called after the bytes are in memory. The first and last byte's page marks are one cheap test
  // for ordinary data; the exact bits are looked at only on a marked page, so data beside code
  // does not drop it.
  void stored(uint32_t lin, uint32_t n) {
    if (__builtin_expect(marks[lin >> code_page_shift] | marks[(lin + n - 1) >> code_page_shift],
                         0)) {
      if (decoded(lin, n)) c.code_written(lin, n);
    }
  }
  // The address is wrapped here, so callers may pass a sum of base and offset that lies beyond the
  // megabyte.
  void wb(uint32_t lin, uint8_t v) {
    lin &= wrap;
    m[lin] = v;
    if (__builtin_expect(marks[lin >> code_page_shift], 0)) {
      if ((decoded_bits[lin >> 6] >> (lin & 63)) & 1) c.code_written(lin, 1);
    }
  }
  uint16_t rw(uint32_t lin) const {
    lin &= wrap;
    // A word at the last byte of memory takes its high byte from address 0, which a plain copy
    // would read past the end.
    if (lin == wrap) return static_cast<uint16_t>(m[wrap] | m[0] << 8);
    uint16_t v;
    std::memcpy(&v, m + lin, 2);
    return v;
  }
  void ww(uint32_t lin, uint16_t v) {
    lin &= wrap;
    if (lin == wrap) {
      // The two halves go through wb, which does the decoded-code check for each on its own page.
      wb(wrap, static_cast<uint8_t>(v)), wb(0, static_cast<uint8_t>(v >> 8));
      return;
    }
    std::memcpy(m + lin, &v, 2);
    stored(lin, 2);
  }
  // Built from two word reads so that each half wraps by itself; lin + 2 needs no mask because rw
  // applies one.
  uint32_t rd(uint32_t lin) const { return rw(lin) | uint32_t{rw(lin + 2)} << 16; }
  void wd(uint32_t lin, uint32_t v) {
    lin &= wrap;
    // The last address at which four bytes fit is wrap - 3; above it the two words are stored one
    // by one and wrap on their own.
    if (lin <= wrap - 3) {
      std::memcpy(m + lin, &v, 4);
      stored(lin, 4);
      return;
    }
    ww(lin, static_cast<uint16_t>(v)), ww(lin + 2, static_cast<uint16_t>(v >> 16));
  }
  // Chooses the access by the size of T, so one template can serve the byte, word and dword form
  // of an instruction.
  template <class T>
  T rmem(uint32_t lin) const {
    if constexpr (sizeof(T) == 1) return rb(lin);
    if constexpr (sizeof(T) == 2) return rw(lin);
    if constexpr (sizeof(T) == 4) return rd(lin);
  }
  template <class T>
  void wmem(uint32_t lin, T v) {
    if constexpr (sizeof(T) == 1) wb(lin, v);
    if constexpr (sizeof(T) == 2) ww(lin, v);
    if constexpr (sizeof(T) == 4) wd(lin, v);
  }

  // ------------------------------------------------------------ instruction stream
  uint32_t csb = 0;  // CS's base while the instruction is read
  // IP wraps inside 64 KB: after the byte at FFFFh the next one comes from offset 0 of the same
  // segment.
  uint8_t f8() {
    uint8_t v = m[(csb + c.ip_) & wrap];
    c.ip_ = (c.ip_ + 1) & 0xFFFF;
    return v;
  }
  uint16_t f16() {
    // At FFFFh the second byte is at offset 0, so it has to be fetched by itself. The low byte is
    // read in its own statement to fix the order.
    if (c.ip_ >= 0xFFFF) {
      uint16_t lo = f8();
      return static_cast<uint16_t>(lo | f8() << 8);
    }
    uint16_t v = rw(csb + c.ip_);
    c.ip_ = (c.ip_ + 2) & 0xFFFF;
    return v;
  }
  uint32_t f32() {
    // A dword from FFFCh ends at FFFFh and still fits; from FFFDh on it crosses the end of the
    // segment and goes through f16.
    if (c.ip_ >= 0xFFFD) {
      uint32_t lo = f16();
      return lo | uint32_t{f16()} << 16;
    }
    uint32_t v = rd(csb + c.ip_);
    c.ip_ = (c.ip_ + 4) & 0xFFFF;
    return v;
  }
  // An immediate or far offset that follows the operand size. Calls move IP on, so they must come
  // in the order of the bytes.
  uint32_t fop() { return o32 ? f32() : f16(); }

  // ------------------------------------------------------------ registers
  template <class T>
  T reg(int i) const {
    // For a byte, 4 to 7 are the high halves of registers 0 to 3: number 4 is AH, read from bits 8
    // to 15 of r_[0].
    if constexpr (sizeof(T) == 1)
      return static_cast<uint8_t>(i < 4 ? c.r_[i] : c.r_[i - 4] >> 8);
    else
      return static_cast<T>(c.r_[i]);
  }
  template <class T>
  void set_reg(int i, T v) {
    // Byte and word writes leave the rest of the 32-bit register as it is; a dword write replaces
    // it whole.
    if constexpr (sizeof(T) == 1) {
      if (i < 4)
        c.r_[i] = (c.r_[i] & ~0xFFu) | v;
      else
        c.r_[i - 4] = (c.r_[i - 4] & ~0xFF00u) | uint32_t{v} << 8;
    } else if constexpr (sizeof(T) == 2) {
      c.r_[i] = (c.r_[i] & 0xFFFF0000u) | v;
    } else {
      c.r_[i] = v;
    }
  }
  uint16_t ax() const { return static_cast<uint16_t>(c.r_[AXr]); }

  // ------------------------------------------------------------ flags
  void lazy(FastCpu::Lazy op, int bits, uint32_t a, uint32_t b, uint32_t res) {
    if (op == FastCpu::Lazy::inc || op == FastCpu::Lazy::dec) {
      uint32_t cf = cf_now();
      c.eflags_ = (c.eflags_ & ~CF) | cf;
    }
    c.lazy_ = op, c.lazy_bits_ = static_cast<uint8_t>(bits);
    c.lazy_a_ = a, c.lazy_b_ = b, c.lazy_res_ = res;
  }
  // The operands and result kept are of the operation's size, zero-extended.
  uint32_t cf_now() {
    using L = FastCpu::Lazy;
    // CF is bit 0, so the truth value serves as the flag itself. Subtract and add are answered
    // from the operands without settling anything, which keeps the usual compare and jump cheap.
    if (c.lazy_ == L::sub) return c.lazy_a_ < c.lazy_b_;
    if (c.lazy_ == L::add) return c.lazy_res_ < c.lazy_a_;
    switch (c.lazy_) {
      case L::none:
      case L::inc:
      case L::dec:
        return c.eflags_ & CF;
      case L::logic:
        return 0;
      // ADC and SBB with a carry in need that carry worked out, so the full computation in flags()
      // takes over.
      default:
        return c.flags() & CF;
    }
  }
  bool zf_now() {
    if (c.lazy_ == FastCpu::Lazy::none) return c.eflags_ & ZF;
    // The result is kept zero-extended at its own size, so no mask is needed.
    return c.lazy_res_ == 0;
  }
  bool sf_now() {
    if (c.lazy_ == FastCpu::Lazy::none) return c.eflags_ & SF;
    return (c.lazy_res_ >> (c.lazy_bits_ - 1)) & 1;
  }
  // After a subtraction, SF differs from OF when its first operand is the smaller,
  // signed.
  int32_t lazy_signed(uint32_t v) const {
    // Shifting the sign bit up to bit 31 and back down extends it: 80h as a byte goes up 24 bits
    // and comes back as -128.
    int up = 32 - c.lazy_bits_;
    return static_cast<int32_t>(v << up) >> up;
  }
  // The upper three bits of the condition number pick the test and bit 0 inverts it: 5 (JNZ) is
  // test 2, ZF, inverted. Jcc and SETcc in both engines come here.
  bool cond(int cc) {
    bool v;
    switch (cc >> 1) {
      case 0:
        v = c.flags() & OF;
        break;
      case 1:
        v = cf_now();
        break;
      case 2:
        v = zf_now();
        break;
      case 3:
        v = cf_now() || zf_now();
        break;
      case 4:
        v = sf_now();
        break;
      case 5:
        v = c.flags() & PF;
        break;
      case 6: {
        // Comparing the stored operands as signed numbers gives SF != OF without computing either:
        // for bytes 7Fh and 80h, 127 < -128 is false, so JL does not jump.
        if (c.lazy_ == FastCpu::Lazy::sub) {
          v = lazy_signed(c.lazy_a_) < lazy_signed(c.lazy_b_);
          break;
        }
        uint32_t f = c.flags();
        // The two negations turn the masked bits, which sit in different places, into plain truth
        // values that can be compared.
        v = !(f & SF) != !(f & OF);
        break;
      }
      default: {
        if (c.lazy_ == FastCpu::Lazy::sub) {
          v = lazy_signed(c.lazy_a_) <= lazy_signed(c.lazy_b_);
          break;
        }
        uint32_t f = c.flags();
        v = (f & ZF) || !(f & SF) != !(f & OF);
        break;
      }
    }
    return (cc & 1) ? !v : v;
  }
  // Sets the flags in `which` to `values`, the others as they stand.
  void put_flags(uint32_t which, uint32_t values) {
    // Settling the pending operation first is what keeps the other flags; writing eflags_ alone
    // would let it overwrite these later.
    uint32_t f = c.flags();
    c.eflags_ = (f & ~which) | (values & which);
  }

  // ------------------------------------------------------------ operands
  struct Rm {
    bool is_reg;
    int r;         // the register, or the reg field
    uint32_t off;  // the memory operand's offset
    int s;         // and its segment
  };
  int rm_reg = 0;  // the reg field of the last ModRM
  // Reads the ModRM byte, an SIB byte if there is one and the displacement, and sets rm_reg. It
  // must run before an immediate is fetched, since that follows in the instruction stream.
  Rm modrm() {
    uint8_t b = f8();
    int mod = b >> 6, rm = b & 7;
    rm_reg = (b >> 3) & 7;
    if (mod == 3) return {true, rm, 0, 0};
    uint32_t off = 0;
    int s = DS;
    if (!a32) {
      switch (rm) {
        case 0:
          off = c.r_[BXr] + c.r_[SIr];
          break;
        case 1:
          off = c.r_[BXr] + c.r_[DIr];
          break;
        case 2:
          // Forms with BP address the stack segment unless a prefix says otherwise.
          off = c.r_[BPr] + c.r_[SIr], s = SS;
          break;
        case 3:
          off = c.r_[BPr] + c.r_[DIr], s = SS;
          break;
        case 4:
          off = c.r_[SIr];
          break;
        case 5:
          off = c.r_[DIr];
          break;
        case 6:
          // Without a displacement, number 6 is not BP but a plain 16-bit address in DS.
          if (mod == 0)
            off = f16();
          else
            off = c.r_[BPr], s = SS;
          break;
        default:
          off = c.r_[BXr];
          break;
      }
      // The byte is sign-extended: FEh is -2, so with BX = 1 the form [BX-2] gives offset FFFFh
      // after the mask below.
      if (mod == 1) off += static_cast<uint32_t>(static_cast<int8_t>(f8()));
      if (mod == 2) off += f16();
      // A 16-bit offset wraps inside its segment. The registers were added at full width, so this
      // also removes their upper halves.
      off &= 0xFFFF;
    } else {
      if (rm == 4) {
        uint8_t sib = f8();
        int scale = sib >> 6, index = (sib >> 3) & 7, b2 = sib & 7;
        // Base number 5 without a displacement means a 32-bit address in place of a base register;
        // DS stays the segment.
        if (b2 == 5 && mod == 0) {
          off = f32();
        } else {
          off = c.r_[b2];
          if (b2 == SPr || b2 == BPr) s = SS;
        }
        // Index number 4 means no index, so ESP can never be scaled.
        if (index != 4) off += c.r_[index] << scale;
      } else if (rm == 5 && mod == 0) {
        off = f32();
      } else {
        off = c.r_[rm];
        if (rm == BPr) s = SS;
      }
      if (mod == 1) off += static_cast<uint32_t>(static_cast<int8_t>(f8()));
      if (mod == 2) off += f32();
    }
    // An override wins over both defaults, the stack segment of BP forms included.
    if (seg >= 0) s = seg;
    return {false, rm_reg, off, s};
  }
  // Not wrapped here; the memory accessors mask the address.
  uint32_t lin(const Rm& x) const { return base(x.s) + x.off; }
  template <class T>
  T get(const Rm& x) {
    return x.is_reg ? reg<T>(x.r) : rmem<T>(lin(x));
  }
  template <class T>
  void put(const Rm& x, T v) {
    if (x.is_reg)
      set_reg<T>(x.r, v);
    else
      wmem<T>(lin(x), v);
  }
  // A memory operand 2 or 4 bytes further on: past offset FFFF it goes on above the
  // segment's 64 KB, as an operand of more than one byte does here (a 386 raises INT 0Dh).
  uint32_t lin_at(const Rm& x, uint32_t more) const { return base(x.s) + x.off + more; }

  // ------------------------------------------------------------ the stack
  uint16_t sp() const { return static_cast<uint16_t>(c.r_[SPr]); }
  // Writes SP alone and leaves the upper half of ESP as it is, so the stack stays within 64 KB.
  void set_sp(uint32_t v) { set_reg<uint16_t>(SPr, static_cast<uint16_t>(v)); }
  // SP moves first and the store uses the new value; at SP = 0 it wraps to FFFEh.
  void push16(uint16_t v) {
    set_sp(sp() - 2);
    ww(base(SS) + sp(), v);
  }
  void push32(uint32_t v) {
    set_sp(sp() - 4);
    wd(base(SS) + sp(), v);
  }
  // The value is read before SP moves, so a caller that pops into SP ends with the popped value.
  uint16_t pop16() {
    uint16_t v = rw(base(SS) + sp());
    set_sp(sp() + 2);
    return v;
  }
  uint32_t pop32() {
    uint32_t v = rd(base(SS) + sp());
    set_sp(sp() + 4);
    return v;
  }
  // With a 66h prefix a push takes four bytes, even for a 16-bit segment register, and pop_op
  // takes four back.
  void push_op(uint32_t v) {
    if (o32)
      push32(v);
    else
      push16(static_cast<uint16_t>(v));
  }
  uint32_t pop_op() { return o32 ? pop32() : pop16(); }

  // ------------------------------------------------------------ arithmetic
  template <class T>
  T alu(int op, T a, T b) {
    using L = FastCpu::Lazy;
    // `op` is the three-bit number of the encoding: 0 ADD, 1 OR, 2 ADC, 3 SBB, 4 AND, 5 SUB, 6
    // XOR, 7 CMP. SUB and CMP share the default case, and it is the caller that throws CMP's
    // result away.
    constexpr int bits = bits_of<T>();
    T res;
    switch (op) {
      case 0:
        res = static_cast<T>(a + b), lazy(L::add, bits, a, b, res);
        break;
      case 1:
        res = static_cast<T>(a | b), lazy(L::logic, bits, a, b, res);
        break;
      case 2: {
        // The carry has to be read before lazy() replaces the operation it comes from. Without a
        // carry the operation is recorded as a plain add, which cf_now answers fastest.
        T cin = static_cast<T>(cf_now());
        res = static_cast<T>(a + b + cin), lazy(cin ? L::adc : L::add, bits, a, b, res);
        break;
      }
      case 3: {
        T cin = static_cast<T>(cf_now());
        res = static_cast<T>(a - b - cin), lazy(cin ? L::sbb : L::sub, bits, a, b, res);
        break;
      }
      case 4:
        res = static_cast<T>(a & b), lazy(L::logic, bits, a, b, res);
        break;
      case 6:
        res = static_cast<T>(a ^ b), lazy(L::logic, bits, a, b, res);
        break;
      default:
        res = static_cast<T>(a - b), lazy(L::sub, bits, a, b, res);
        break;
    }
    return res;
  }
  template <class T>
  T shift(int op, T a, unsigned count) {
    constexpr int bits = bits_of<T>();
    constexpr uint32_t sign = sign_of(bits), mk = mask_of(bits);
    // The count is cut to five bits for every operand size. If that leaves 0, neither operand nor
    // flags change, so this returns before the pending flags are touched.
    count &= 31;
    if (count == 0) return a;
    uint32_t f = c.flags();
    uint32_t v = a, res = v;
    bool cf = f & CF, of = f & OF;
    switch (op) {
      case 0: {  // ROL
        // Rotates use the count modulo the width but set flags for any count that is not 0: a byte
        // rotated by 8 is unchanged, yet CF takes its bit 0.
        unsigned n = count % bits;
        res = n ? ((v << n) | (v >> (bits - n))) & mk : v;
        cf = res & 1;
        // OF is the top bit of the result against CF; SF, ZF, AF and PF stay as they were.
        of = !(res & sign) != !cf;
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 1: {  // ROR
        unsigned n = count % bits;
        res = n ? ((v >> n) | (v << (bits - n))) & mk : v;
        cf = res & sign;
        // After a right rotate OF tells whether the two top bits differ.
        of = !(res & sign) != !(res & (sign >> 1));
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 2: {  // RCL
        // The carry is part of the ring, so a byte comes round after 9 steps and a word after 17.
        // A dword would need 33, which the five-bit count cannot reach.
        unsigned n = bits == 32 ? count : count % (bits + 1);
        for (unsigned i = 0; i < n; ++i) {
          bool out = res & sign;
          res = ((res << 1) | (cf ? 1 : 0)) & mk;
          cf = out;
        }
        of = !(res & sign) != !cf;
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 3: {  // RCR
        unsigned n = bits == 32 ? count : count % (bits + 1);
        // For RCR the test is made before the loop: the old top bit against the carry that is
        // about to move into its place.
        of = !(res & sign) != !cf;
        for (unsigned i = 0; i < n; ++i) {
          bool out = res & 1;
          res = (res >> 1) | (cf ? sign : 0);
          cf = out;
        }
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 4:
      case 6: {  // SHL
        // The 64-bit product of the shift keeps the last bit pushed out just above the operand:
        // 81h << 1 = 102h, so bit 8 gives CF = 1.
        uint64_t w = uint64_t{v} << count;
        res = static_cast<uint32_t>(w) & mk;
        cf = (w >> bits) & 1;
        of = !(res & sign) != !cf;
        break;
      }
      case 5:  // SHR
        cf = (v >> (count - 1)) & 1;
        res = v >> count;
        of = v & sign;
        break;
      default: {  // SAR
        int64_t s = sx<T>(a);
        // The value is widened with its sign, so counts beyond the operand keep giving sign bits:
        // 80h as a byte by 9 is FFh with CF set.
        cf = (s >> (count - 1)) & 1;
        res = static_cast<uint32_t>(s >> count) & mk;
        of = false;
        break;
      }
    }
    // Shifts clear AF: it is in the mask and is not put back.
    c.eflags_ = (f & ~arith) | (cf ? CF : 0) | (of ? OF : 0) | szp(res, bits);
    return static_cast<T>(res);
  }
  // SHLD and SHRD: `a` shifted with bits of `b` coming in.
  template <class T>
  T double_shift(bool left, T a, T b, unsigned count) {
    constexpr int bits = bits_of<T>();
    constexpr uint32_t sign = sign_of(bits), mk = mask_of(bits);
    // A count of 0 changes nothing, flags included. Both operands are read by the caller, and the
    // result goes to the first.
    count &= 31;
    if (count == 0) return a;
    uint32_t f = c.flags();
    uint64_t res;
    bool cf;
    if (bits == 16 && count > 16) {
      // Past the operand: the bits of b, then a again, as a 48-bit rotate would give.
      if (left) {
        // The three words stand in a row: a = 1234h and b = 5678h by 20 make 123456781234h, and
        // the word found 20 bits further down is 6781h.
        uint64_t wide = uint64_t{a} << 32 | uint64_t{b} << 16 | a;
        uint64_t s = wide << count;
        res = (s >> 32) & mk;
        cf = (s >> 48) & 1;
      } else {
        uint64_t w = uint64_t{a} | uint64_t{b} << 16 | uint64_t{a} << 32;
        res = (w >> count) & mk;
        cf = (w >> (count - 1)) & 1;
      }
    } else if (left) {
      // a sits above b, so b's top bits move into the space a leaves: a = 1234h, b = 5678h by 4
      // gives 2345h, and CF is bit 12 of a, here 1.
      uint64_t w = (uint64_t{a} << bits | b) << count;
      res = (w >> bits) & mk;
      cf = (a >> (bits - count)) & 1;
    } else {
      // For the right shift b stands above a and its low bits come in at the top; CF is the last
      // bit that left a.
      uint64_t w = uint64_t{b} << bits | a;
      res = (w >> count) & mk;
      cf = (w >> (count - 1)) & 1;
    }
    // OF here says that the sign of the operand changed.
    bool of = !(res & sign) != !(a & sign);
    c.eflags_ =
        (f & ~arith) | (cf ? CF : 0) | (of ? OF : 0) | szp(static_cast<uint32_t>(res), bits);
    return static_cast<T>(res);
  }

  // ------------------------------------------------------------ services
  // INT n: the handler sees CS:IP after the instruction (an exception: at it).
  bool delivered = false;  // an interrupt went to the handler: no single-step trap
  // SS was loaded: the next instruction (which loads SP) runs before any trap, and the
  // slice does not end between the two.
  bool shadow = false;
  void interrupt(uint8_t n) {
    // Also keeps run() from raising INT 1 after this instruction.
    delivered = true;  // and a block that runs ends here
    Registers r = c.registers();
    if (c.interrupt_) c.interrupt_(n, r);
    // The handler works on a copy, so its changes, a new CS:IP among them, take effect only here.
    // Locals that held register values before the call are out of date after it.
    c.set_registers(r);
    if (c.stop_) out = Out::stop;
  }
  void fault(uint8_t n) {
    // A fault reports the instruction itself, so a handler that returns there has it run again.
    c.ip_ = start;
    interrupt(n);
  }
  void invalid() {
    c.ip_ = start;
    out = Out::invalid;
  }

  // ------------------------------------------------------------ string instructions
  uint32_t index(int i) const { return a32 ? c.r_[i] : c.r_[i] & 0xFFFF; }
  // DF turns the direction. With 16-bit addresses only the low half moves, and it wraps at the
  // segment's end.
  void step(int i, int size) {
    int d = (c.eflags_ & DF) ? -size : size;
    if (a32)
      c.r_[i] += static_cast<uint32_t>(d);
    else
      set_reg<uint16_t>(i, static_cast<uint16_t>(c.r_[i] + static_cast<uint32_t>(d)));
  }
  uint32_t count() const { return a32 ? c.r_[CXr] : c.r_[CXr] & 0xFFFF; }
  void set_count(uint32_t v) {
    if (a32)
      c.r_[CXr] = v;
    else
      set_reg<uint16_t>(CXr, static_cast<uint16_t>(v));
  }
  // REP MOVS and REP STOS forward, where neither string wraps round its segment or the
  // megabyte and a copy does not run into its own source: done at once.
  template <class T>
  bool block_move(uint8_t op, int src) {
    // string_op calls this only with 16-bit addresses and with DF and TF clear. A false return
    // comes before anything is changed, so the loop can start from the same registers.
    constexpr uint32_t size = sizeof(T);
    bool move = op == 0xA4 || op == 0xA5;
    if (!move && op != 0xAA && op != 0xAB) return false;
    uint32_t n = count(), bytes = n * size;
    uint32_t di = index(DIr), si = index(SIr);
    uint32_t to = base(ES) + di, from = base(src) + si;
    // Ending exactly at 10000h is allowed: the last byte is then at FFFFh. The sums cannot
    // overflow, as the count is at most FFFFh and the size at most 4.
    if (di + bytes > 0x10000 || to + bytes > megabyte) return false;
    if (move) {
      if (si + bytes > 0x10000 || from + bytes > megabyte) return false;
      // When the target starts inside the source, REP MOVS repeats what it has just written, a
      // known way to fill memory; memmove would preserve the source instead. A target below the
      // source gives the same bytes either way.
      if (to > from && to < from + bytes) return false;
      std::memmove(m + to, m + from, bytes);
      set_reg<uint16_t>(SIr, static_cast<uint16_t>(si + bytes));
    } else if (size == 1) {
      std::memset(m + to, static_cast<uint8_t>(c.r_[AXr]), bytes);
    } else {
      T v = reg<T>(AXr);
      for (uint32_t i = 0; i < n; ++i) std::memcpy(m + to + i * size, &v, size);
    }
    // These writes bypass wmem, so the check for decoded code is made here. One marked page is
    // enough to hand the whole range over, and code_written goes through it page by page.
    if (bytes > 0) {
      for (uint32_t p = to >> code_page_shift; p <= (to + bytes - 1) >> code_page_shift; ++p) {
        if (marks[p]) {
          c.code_written(to, bytes);
          break;
        }
      }
    }
    // The index and count registers end as the single steps would have left them; SI was set above
    // for a move.
    set_reg<uint16_t>(DIr, static_cast<uint16_t>(di + bytes));
    set_count(0);
    return true;
  }

  template <class T>
  void string_op(uint8_t op) {
    constexpr int size = sizeof(T);
    // A prefix changes the source segment only; the target is in ES in any case.
    int src = seg >= 0 ? seg : DS;
    bool repeat = rep != 0;
    // With a count of 0 a repeated instruction does nothing at all, and the flags of an earlier
    // compare stay.
    if (repeat && count() == 0) return;
    if (repeat && !a32 && !(c.eflags_ & (DF | TF)) && block_move<T>(op, src)) return;
    uint32_t rounds = 0;
    for (;;) {
      switch (op) {
        case 0xA4:
        case 0xA5:
          wmem<T>(base(ES) + index(DIr), rmem<T>(base(src) + index(SIr)));
          step(SIr, size), step(DIr, size);
          break;
        case 0xA6:
        case 0xA7:
          // The source is the first operand and the target at ES:DI is subtracted from it, so the
          // flags compare DS:SI with ES:DI in that order.
          alu<T>(7, rmem<T>(base(src) + index(SIr)), rmem<T>(base(ES) + index(DIr)));
          step(SIr, size), step(DIr, size);
          break;
        case 0xAA:
        case 0xAB:
          wmem<T>(base(ES) + index(DIr), reg<T>(AXr));
          step(DIr, size);
          break;
        case 0xAC:
        case 0xAD:
          set_reg<T>(AXr, rmem<T>(base(src) + index(SIr)));
          step(SIr, size);
          break;
        case 0xAE:
        case 0xAF:
          alu<T>(7, reg<T>(AXr), rmem<T>(base(ES) + index(DIr)));
          step(DIr, size);
          break;
        case 0x6C:
        case 0x6D: {
          // Without a port handler the input is all ones at any size.
          uint32_t v = c.port_in_ ? c.port_in_(static_cast<uint16_t>(c.r_[DXr]), size) : 0xFFFFFFFF;
          wmem<T>(base(ES) + index(DIr), static_cast<T>(v));
          step(DIr, size);
          break;
        }
        default:  // 6E, 6F
          if (c.port_out_)
            c.port_out_(static_cast<uint16_t>(c.r_[DXr]), size, rmem<T>(base(src) + index(SIr)));
          step(SIr, size);
          break;
      }
      if (!repeat) return;
      uint32_t n = count() - 1;
      set_count(n);
      if (n == 0) return;
      bool compares = op == 0xA6 || op == 0xA7 || op == 0xAE || op == 0xAF;
      // F3 goes on while the operands are equal and F2 while they differ; for the instructions
      // that do not compare, both repeat by the count alone.
      if (compares && zf_now() != (rep == 0xF3)) return;
      // Single-stepped, each round is a step of its own: the instruction runs again.
      if (c.eflags_ & TF) {
        c.ip_ = start;
        return;
      }
      // A count past 64K rounds (ECX with a 32-bit address size) gives the PC its time
      // every 64K rounds, as a 386 takes interrupts between the rounds of a REP: the run
      // ends its slice there and the instruction goes on where it stands.
      if (++rounds == 0x10000) {
        c.ip_ = start;
        out = Out::stop;
        return;
      }
    }
  }

  // ------------------------------------------------------------ the groups
  template <class T>
  void group3(const Rm& x) {
    using L = FastCpu::Lazy;
    constexpr int bits = bits_of<T>();
    constexpr uint32_t mk = mask_of(bits);
    T v = get<T>(x);
    switch (rm_reg) {
      case 0:
      // TEST with an immediate, which is fetched only now because modrm() has to take the
      // displacement before it.
      case 1: {
        T imm;
        if constexpr (sizeof(T) == 1)
          imm = f8();
        else if constexpr (sizeof(T) == 2)
          imm = f16();
        else
          imm = f32();
        alu<T>(4, v, imm);
        return;
      }
      case 2:
        // NOT is the one member here that leaves all flags as they were.
        put<T>(x, static_cast<T>(~v));
        return;
      case 3: {
        T res = static_cast<T>(0 - v);
        // Recorded as 0 - v, which gives NEG its carry: set for any operand but 0.
        lazy(L::sub, bits, 0, v, res);
        put<T>(x, res);
        return;
      }
      case 4:
      case 5: {
        uint64_t wide;
        bool over;
        if (rm_reg == 4) {
          // Widening to 64 bits keeps the full product of two dwords. CF and OF then say that the
          // upper half is not 0.
          wide = uint64_t{reg<T>(AXr)} * v;
          over = (wide >> bits) != 0;
        } else {
          int64_t p = int64_t{sx<T>(reg<T>(AXr))} * sx<T>(v);
          wide = static_cast<uint64_t>(p);
          // The product fits when its lower half, sign-extended, is the product again: 40h * 2 =
          // 128 as bytes gives 80h, which reads as -128, so CF and OF are set.
          over = p != sx<T>(static_cast<T>(p));
        }
        if constexpr (sizeof(T) == 1) {
          // A byte product fills AX; the wider forms split it between DX and AX.
          set_reg<uint16_t>(AXr, static_cast<uint16_t>(wide));
        } else {
          set_reg<T>(AXr, static_cast<T>(wide));
          set_reg<T>(DXr, static_cast<T>(wide >> bits));
        }
        uint32_t f = c.flags() & ~(CF | OF);
        // SF, ZF and PF are taken from the lower half, and AF is cleared.
        c.eflags_ = (f & ~(SF | ZF | PF | AF)) | szp(static_cast<uint32_t>(wide), bits) |
                    (over ? CF | OF : 0);
        return;
      }
      default: {
        // Checked before any division, since dividing by 0 would stop the host process. The guest
        // gets INT 0 with IP at the instruction.
        if (v == 0) {
          fault(0);
          return;
        }
        // The dividend is twice as wide as the divisor: AX for a byte, DX:AX for a word, EDX:EAX
        // for a dword.
        uint64_t dividend = sizeof(T) == 1 ? ax() : (uint64_t{reg<T>(DXr)} << bits | reg<T>(AXr));
        uint64_t q, r;
        if (rm_reg == 6) {
          q = dividend / v, r = dividend % v;
          // A quotient that does not fit is the same INT 0 as a zero divisor: AX = 1000h by 2 is
          // 800h, too big for AL.
          if (q > mk) {
            fault(0);
            return;
          }
        } else {
          int64_t sd = sizeof(T) == 1   ? static_cast<int16_t>(dividend)
                       : sizeof(T) == 2 ? static_cast<int32_t>(dividend)
                                        : static_cast<int64_t>(dividend);
          int64_t sv = sx<T>(v);
          // This one quotient does not fit in 64 bits, and computing it would trap on the host, so
          // it is caught before the division.
          if (sd == INT64_MIN && sv == -1) {
            fault(0);
            return;
          }
          int64_t sq = sd / sv, sr = sd % sv;
          if (sq != sx<T>(static_cast<T>(sq))) {
            fault(0);
            return;
          }
          q = static_cast<uint64_t>(sq), r = static_cast<uint64_t>(sr);
        }
        // The registers are written after the last check, so a fault leaves AX and DX as they
        // were. The flags are not changed by a division.
        if constexpr (sizeof(T) == 1) {
          set_reg<uint16_t>(AXr, static_cast<uint16_t>((q & 0xFF) | (r & 0xFF) << 8));
        } else {
          set_reg<T>(AXr, static_cast<T>(q));
          set_reg<T>(DXr, static_cast<T>(r));
        }
        return;
      }
    }
  }

  template <class T>
  void bit_op(int op, const Rm& x, int32_t bit, bool from_register) {
    constexpr int bits = bits_of<T>();
    Rm at = x;
    // A bit number from a register reaches beyond a memory operand, in both directions: 35 with a
    // word operand is bit 3 two words on, and -1 is bit 15 of the word before. An immediate or a
    // register operand uses just the low bits.
    if (!x.is_reg && from_register) {
      int32_t words = bit >> (bits == 16 ? 4 : 5);
      at.off = x.off + static_cast<uint32_t>(words * static_cast<int32_t>(sizeof(T)));
      if (!a32) at.off &= 0xFFFF;
    }
    unsigned b = static_cast<unsigned>(bit) & (bits - 1);
    T v = get<T>(at);
    bool set = (v >> b) & 1;
    // CF gets the bit as it was before the operation changes it.
    put_flags(CF, set ? CF : 0);
    T mask = static_cast<T>(T{1} << b);
    switch (op) {
      case 1:
        put<T>(at, static_cast<T>(v | mask));
        break;  // BTS
      case 2:
        put<T>(at, static_cast<T>(v & ~mask));
        break;  // BTR
      case 3:
        put<T>(at, static_cast<T>(v ^ mask));
        break;  // BTC
      default:
        break;  // BT
    }
  }

  template <class T>
  void far_load(int s) {
    Rm x = modrm();
    if (x.is_reg) return invalid();
    T off = rmem<T>(lin(x));
    // Both parts are read before the segment register changes; LDS would otherwise take the second
    // half from the new DS.
    uint16_t sv = rw(lin_at(x, sizeof(T)));
    set_reg<T>(rm_reg, off);
    c.seg_[s] = sv;
  }

  // The operand-size forms of one instruction.
  template <class T>
  void imul3(const Rm& x, int32_t imm) {
    constexpr int bits = bits_of<T>();
    // The 64-bit product holds any two signed dwords. The register gets the low part, and CF and
    // OF report what was lost.
    int64_t p = int64_t{sx<T>(get<T>(x))} * imm;
    bool over = p != sx<T>(static_cast<T>(p));
    set_reg<T>(rm_reg, static_cast<T>(p));
    uint32_t f = c.flags() & ~(CF | OF | SF | ZF | PF | AF);
    c.eflags_ = f | szp(static_cast<uint32_t>(p), bits) | (over ? CF | OF : 0);
  }

  bool two_byte();
  bool fpu(uint8_t op);
  void fpu_wait();
  void fpu_error();
  void alu_form(uint8_t op);
  int block(int budget);  // the budget left
};

namespace {

// The bytes an ESC instruction with a memory operand stores there (0: it only reads).
uint32_t fpu_stored(uint8_t op, uint8_t modrm, bool o32) {
  // The 387 writes to guest memory by itself, outside wmem, so fpu() needs the length to report
  // the range to code_written. Environment and state saves are longer with 32-bit operands.
  int reg = (modrm >> 3) & 7;
  switch (op) {
    case 0xD9:  // FST, FSTP m32; FNSTENV; FNSTCW
      return reg == 2 || reg == 3 ? 4 : reg == 6 ? (o32 ? 28 : 14) : reg == 7 ? 2 : 0;
    case 0xDB:  // FISTTP, FIST, FISTP m32; FSTP m80
      return reg >= 1 && reg <= 3 ? 4 : reg == 7 ? 10 : 0;
    case 0xDD:  // FISTTP m64, FST, FSTP m64; FNSAVE; FNSTSW
      return reg >= 1 && reg <= 3 ? 8 : reg == 6 ? (o32 ? 108 : 94) : reg == 7 ? 2 : 0;
    case 0xDF:  // FISTTP, FIST, FISTP m16; FBSTP; FISTP m64
      return reg >= 1 && reg <= 3 ? 2 : reg == 6 ? 10 : reg == 7 ? 8 : 0;
    default:  // arithmetic with a memory operand: reads it
      return 0;
  }
}

}  // namespace

// The ESC instructions go to the 387, their memory operand addressed as any other's.
// CR0's EM or TS: no coprocessor to use (INT 7). An unmasked exception the 387 reports
// as a PC/AT wires it: its error line is IRQ 13 (INT 75h) once interrupts are on, unless
// CR0's NE asks for the CPU's own exception (INT 10h) at the next waiting instruction.
bool Exec::fpu(uint8_t op) {
  constexpr uint32_t EM = 0x04, TS = 0x08, NE = 0x20;
  // Tested before the operand bytes are read; fault() sets IP back to the start in either case.
  if (c.cr_[0] & (EM | TS)) {
    fault(7);
    return true;
  }
  X87::Insn in;
  in.op = op;
  // Only looked at here: IP moves when modrm() reads the byte again, or by f8() for a register
  // form.
  in.modrm = rb(csb + c.ip_);
  in.ip = base(CS) + start;
  in.o32 = o32;
  if (in.modrm < 0xC0)
    in.address = lin(modrm());
  else
    f8();
  if ((c.cr_[0] & NE) && c.fpu_.error() && X87::waits(op, in.modrm)) {
    fault(0x10);
    return true;
  }
  uint16_t a = ax();
  // execute() is given eflags_ itself, so no arithmetic may be pending, or it would later cover
  // what the 387 put there.
  c.flags();
  // False makes the caller raise the invalid opcode, which rewinds IP over the bytes read so far.
  if (!c.fpu_.execute(in, a, c.eflags_)) return false;
  // What it stored may have been decoded.
  if (in.modrm < 0xC0) {
    if (uint32_t n = fpu_stored(op, in.modrm, o32)) c.code_written(in.address, n);
  }
  // AX is handed over as a local and written back, for the instruction that stores the status word
  // there.
  set_reg<uint16_t>(AXr, a);
  fpu_error();
  return true;
}

// WAIT: INT 7 with CR0's MP and TS, a pending error reported as above.
void Exec::fpu_wait() {
  constexpr uint32_t MP = 0x02, TS = 0x08, NE = 0x20;
  if ((c.cr_[0] & (MP | TS)) == (MP | TS)) return fault(7);
  if ((c.cr_[0] & NE) && c.fpu_.error()) return fault(0x10);
  fpu_error();
}

void Exec::fpu_error() {
  constexpr uint32_t NE = 0x20;
  // With IF clear the error stays pending, and a later ESC or WAIT instruction reports it.
  if (!c.fpu_.error_signalled() || !(c.eflags_ & IF) || (c.cr_[0] & NE)) return;
  // Acknowledged before the handler is called, so the same error is not delivered twice.
  c.fpu_.error_taken();
  interrupt(0x75);
}

bool Exec::two_byte() {
  // False means an opcode this core does not know. Bytes may have been read by then, but invalid()
  // goes back to the start.
  uint8_t op = f8();
  if (op >= 0x80 && op <= 0x8F) {
    // The displacement is read whether or not the jump is taken, as IP has to pass it. A 16-bit
    // one is sign-extended and the sum is cut to 64 KB.
    int32_t d = o32 ? static_cast<int32_t>(f32()) : static_cast<int16_t>(f16());
    if (cond(op & 15)) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    return true;
  }
  if (op >= 0x90 && op <= 0x9F) {
    Rm x = modrm();
    put<uint8_t>(x, cond(op & 15) ? 1 : 0);
    return true;
  }
  if (op >= 0xC8 && op <= 0xCF) {
    // All 32 bits are swapped, with or without the 66h prefix.
    c.r_[op & 7] = __builtin_bswap32(c.r_[op & 7]);
    return true;
  }
  switch (op) {
    case 0x20:
    case 0x22: {
      Rm x = modrm();  // always a register
      // CR0, CR2, CR3 and CR4 exist here; the other numbers are invalid.
      if (rm_reg == 1 || rm_reg > 4) return false;
      if (op == 0x20) {
        c.r_[x.r] = c.cr_[rm_reg];
        return true;
      }
      uint32_t v = c.r_[x.r];
      if (rm_reg != 0) {
        c.cr_[rm_reg] = v;
        return true;
      }
      constexpr uint32_t pe = 1, pg = 0x80000000u;
      // Paging without protection is a contradiction the CPU refuses, and CR0 keeps its old value.
      if ((v & pg) && !(v & pe)) {
        fault(0x0D);
        return true;
      }
      // Bit 4 reads as set whatever the program writes.
      c.cr_[0] = v | 0x10;
      if (!(v & pe)) return true;
      // Protected mode this core does not run; with paging on, the next fetch goes
      // through the page directory at CR3: an entry not present is the page fault the
      // PC meets there.
      uint32_t next = base(CS) + c.ip_;
      // Each directory entry covers 4 MB and takes four bytes. The address of the next instruction
      // is just over 1 MB at most, so this is entry 0.
      uint32_t pde = rd((c.cr_[3] & ~0xFFFu) + (next >> 22) * 4);
      // Both bits go back off, because the core stays in real mode whichever way this ends.
      c.cr_[0] = v & ~(pe | pg);
      if ((v & pg) && !(pde & 1)) {
        c.cr_[2] = next;
        interrupt(0x0E);
        return true;
      }
      return false;
    }
    case 0x34:
    case 0x35:  // SYSENTER, SYSEXIT: not in real mode
      fault(0x0D);
      return true;
    case 0x01: {
      Rm x = modrm();
      if (rm_reg != 4) return false;
      put<uint16_t>(x, static_cast<uint16_t>(c.cr_[0]));  // SMSW
      return true;
    }
    case 0xA0:
      push_op(c.seg_[FS]);
      return true;
    case 0xA1:
      // pop_op takes four bytes with a 66h prefix, of which the low two are loaded.
      c.seg_[FS] = static_cast<uint16_t>(pop_op());
      return true;
    case 0xA8:
      push_op(c.seg_[GS]);
      return true;
    case 0xA9:
      c.seg_[GS] = static_cast<uint16_t>(pop_op());
      return true;
    case 0xA3:
    case 0xAB:
    case 0xB3:
    case 0xBB: {
      Rm x = modrm();
      int opn = op == 0xA3 ? 0 : op == 0xAB ? 1 : op == 0xB3 ? 2 : 3;
      if (o32)
        bit_op<uint32_t>(opn, x, static_cast<int32_t>(reg<uint32_t>(rm_reg)), true);
      else
        bit_op<uint16_t>(opn, x, static_cast<int16_t>(reg<uint16_t>(rm_reg)), true);
      return true;
    }
    case 0xBA: {
      Rm x = modrm();
      // Numbers 4 to 7 are BT, BTS, BTR and BTC, which become 0 to 3 for bit_op. The bit number
      // follows the displacement, so it is read after modrm().
      if (rm_reg < 4) return false;
      int32_t bit = f8();
      if (o32)
        bit_op<uint32_t>(rm_reg - 4, x, bit, false);
      else
        bit_op<uint16_t>(rm_reg - 4, x, bit, false);
      return true;
    }
    case 0xA4:
    case 0xA5:
    case 0xAC:
    case 0xAD: {
      Rm x = modrm();
      // Odd opcodes take the count from CL, even ones from a byte after the operand.
      unsigned n = (op & 1) ? c.r_[CXr] & 0xFF : f8();
      bool left = op < 0xA8;
      if (o32)
        put<uint32_t>(x, double_shift<uint32_t>(left, get<uint32_t>(x), reg<uint32_t>(rm_reg), n));
      else
        put<uint16_t>(x, double_shift<uint16_t>(left, get<uint16_t>(x), reg<uint16_t>(rm_reg), n));
      return true;
    }
    case 0xAF: {
      Rm x = modrm();
      if (o32)
        imul3<uint32_t>(x, static_cast<int32_t>(reg<uint32_t>(rm_reg)));
      else
        imul3<uint16_t>(x, static_cast<int16_t>(reg<uint16_t>(rm_reg)));
      return true;
    }
    case 0xB2:
    case 0xB4:
    case 0xB5: {
      int s = op == 0xB2 ? SS : op == 0xB4 ? FS : GS;
      if (o32)
        far_load<uint32_t>(s);
      else
        far_load<uint16_t>(s);
      // far_load marks a register operand as invalid by itself; passing that on as false sends the
      // caller the same way.
      return out != Out::invalid;
    }
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: {
      Rm x = modrm();
      uint32_t v;
      if (op & 1)
        v = op == 0xB7 ? get<uint16_t>(x) : static_cast<uint32_t>(sx<uint16_t>(get<uint16_t>(x)));
      else
        v = op == 0xB6 ? get<uint8_t>(x) : static_cast<uint32_t>(sx<uint8_t>(get<uint8_t>(x)));
      if (o32)
        set_reg<uint32_t>(rm_reg, v);
      else
        set_reg<uint16_t>(rm_reg, static_cast<uint16_t>(v));
      return true;
    }
    case 0xBC:
    case 0xBD: {
      Rm x = modrm();
      uint32_t v = o32 ? get<uint32_t>(x) : get<uint16_t>(x);
      // With no bit set there is no index to give: ZF is set and the target register keeps its
      // value.
      if (v == 0) {
        put_flags(ZF, ZF);
        return true;
      }
      put_flags(ZF, 0);
      // Counted from bit 0 in both directions: for 28h, BSF gives 3 and BSR gives 5.
      uint32_t i = op == 0xBC ? static_cast<uint32_t>(__builtin_ctz(v))
                              : static_cast<uint32_t>(31 - __builtin_clz(v));
      if (o32)
        set_reg<uint32_t>(rm_reg, i);
      else
        set_reg<uint16_t>(rm_reg, static_cast<uint16_t>(i));
      return true;
    }
    default:
      return false;
  }
}

void Exec::alu_form(uint8_t op) {
  // Bits 3 to 5 of the opcode number the operation and bits 0 to 2 the operands: memory or
  // register first, register first, or the accumulator with an immediate. CMP, number 7, writes
  // nothing back in any of them.
  int alu_op = op >> 3;
  switch (op & 7) {
    case 0: {
      Rm x = modrm();
      uint8_t r = alu<uint8_t>(alu_op, get<uint8_t>(x), reg<uint8_t>(rm_reg));
      if (alu_op != 7) put<uint8_t>(x, r);
      return;
    }
    case 1: {
      Rm x = modrm();
      if (o32) {
        uint32_t r = alu<uint32_t>(alu_op, get<uint32_t>(x), reg<uint32_t>(rm_reg));
        if (alu_op != 7) put<uint32_t>(x, r);
      } else {
        uint16_t r = alu<uint16_t>(alu_op, get<uint16_t>(x), reg<uint16_t>(rm_reg));
        if (alu_op != 7) put<uint16_t>(x, r);
      }
      return;
    }
    case 2: {
      Rm x = modrm();
      uint8_t r = alu<uint8_t>(alu_op, reg<uint8_t>(rm_reg), get<uint8_t>(x));
      if (alu_op != 7) set_reg<uint8_t>(rm_reg, r);
      return;
    }
    case 3: {
      Rm x = modrm();
      if (o32) {
        uint32_t r = alu<uint32_t>(alu_op, reg<uint32_t>(rm_reg), get<uint32_t>(x));
        if (alu_op != 7) set_reg<uint32_t>(rm_reg, r);
      } else {
        uint16_t r = alu<uint16_t>(alu_op, reg<uint16_t>(rm_reg), get<uint16_t>(x));
        if (alu_op != 7) set_reg<uint16_t>(rm_reg, r);
      }
      return;
    }
    case 4: {
      uint8_t r = alu<uint8_t>(alu_op, reg<uint8_t>(AXr), f8());
      if (alu_op != 7) set_reg<uint8_t>(AXr, r);
      return;
    }
    default: {
      if (o32) {
        uint32_t r = alu<uint32_t>(alu_op, reg<uint32_t>(AXr), f32());
        if (alu_op != 7) set_reg<uint32_t>(AXr, r);
      } else {
        uint16_t r = alu<uint16_t>(alu_op, reg<uint16_t>(AXr), f16());
        if (alu_op != 7) set_reg<uint16_t>(AXr, r);
      }
      return;
    }
  }
}

// Runs up to `budget` instructions (returns how many it did not), each handler going straight on to
// the next one's (threaded dispatch); stops early when one asks for the run loop (an interrupt that
// stopped the CPU, HLT, an unknown opcode) or sets the trap flag.
int Exec::block(int budget) {
  // Label addresses exist only inside this function, so the table is filled on its first call.
  // Entries not named below stay at op_invalid.
  static void* table[256];
  static bool ready = false;
  if (!ready) {
    for (auto& t : table) t = &&op_invalid;
    table[0x26] = &&op_26;
    table[0x2E] = &&op_2E;
    table[0x36] = &&op_36;
    table[0x3E] = &&op_3E;
    table[0x64] = &&op_64;
    table[0x65] = &&op_65;
    table[0x66] = &&op_66;
    table[0x67] = &&op_67;
    table[0xF0] = &&op_F0;
    table[0xF2] = &&op_F2;
    table[0xF3] = &&op_F3;
    // Each operation has six forms in a row; the two opcodes after them belong to other
    // instructions and get labels of their own.
    for (int i = 0x00; i <= 0x05; ++i) table[i] = &&op_00;
    for (int i = 0x08; i <= 0x0D; ++i) table[i] = &&op_08;
    for (int i = 0x10; i <= 0x15; ++i) table[i] = &&op_10;
    for (int i = 0x18; i <= 0x1D; ++i) table[i] = &&op_18;
    for (int i = 0x20; i <= 0x25; ++i) table[i] = &&op_20;
    for (int i = 0x28; i <= 0x2D; ++i) table[i] = &&op_28;
    for (int i = 0x30; i <= 0x35; ++i) table[i] = &&op_30;
    for (int i = 0x38; i <= 0x3D; ++i) table[i] = &&op_38;
    table[0x06] = &&op_06;
    table[0x07] = &&op_07;
    table[0x0E] = &&op_0E;
    table[0x16] = &&op_16;
    table[0x17] = &&op_17;
    table[0x1E] = &&op_1E;
    table[0x1F] = &&op_1F;
    table[0x0F] = &&op_0F;
    table[0x27] = &&op_27;
    table[0x2F] = &&op_2F;
    table[0x37] = &&op_37;
    table[0x3F] = &&op_3F;
    table[0x60] = &&op_60;
    table[0x61] = &&op_61;
    table[0x62] = &&op_62;
    table[0x68] = &&op_68;
    table[0x6A] = &&op_6A;
    table[0x69] = &&op_69;
    table[0x6B] = &&op_6B;
    table[0x6C] = &&op_6C;
    table[0x6E] = &&op_6E;
    table[0x6D] = &&op_6D;
    table[0x6F] = &&op_6F;
    table[0x80] = &&op_80;
    table[0x82] = &&op_82;
    table[0x81] = &&op_81;
    table[0x83] = &&op_83;
    table[0x84] = &&op_84;
    table[0x85] = &&op_85;
    table[0x86] = &&op_86;
    table[0x87] = &&op_87;
    table[0x88] = &&op_88;
    table[0x89] = &&op_89;
    table[0x8A] = &&op_8A;
    table[0x8B] = &&op_8B;
    table[0x8C] = &&op_8C;
    table[0x8D] = &&op_8D;
    table[0x8E] = &&op_8E;
    table[0x8F] = &&op_8F;
    table[0x90] = &&op_90;
    table[0x98] = &&op_98;
    table[0x99] = &&op_99;
    table[0x9A] = &&op_9A;
    table[0x9B] = &&op_9B;
    table[0x9C] = &&op_9C;
    table[0x9D] = &&op_9D;
    table[0x9E] = &&op_9E;
    table[0x9F] = &&op_9F;
    table[0xA0] = &&op_A0;
    table[0xA1] = &&op_A1;
    table[0xA2] = &&op_A2;
    table[0xA3] = &&op_A3;
    table[0xA4] = &&op_A4;
    table[0xA6] = &&op_A6;
    table[0xAA] = &&op_AA;
    table[0xAC] = &&op_AC;
    table[0xAE] = &&op_AE;
    table[0xA5] = &&op_A5;
    table[0xA7] = &&op_A7;
    table[0xAB] = &&op_AB;
    table[0xAD] = &&op_AD;
    table[0xAF] = &&op_AF;
    table[0xA8] = &&op_A8;
    table[0xA9] = &&op_A9;
    table[0xC0] = &&op_C0;
    table[0xC1] = &&op_C1;
    table[0xD0] = &&op_D0;
    table[0xD1] = &&op_D1;
    table[0xD2] = &&op_D2;
    table[0xD3] = &&op_D3;
    table[0xC2] = &&op_C2;
    table[0xC3] = &&op_C3;
    table[0xC4] = &&op_C4;
    table[0xC5] = &&op_C5;
    table[0xC6] = &&op_C6;
    table[0xC7] = &&op_C7;
    table[0xC8] = &&op_C8;
    table[0xC9] = &&op_C9;
    table[0xCA] = &&op_CA;
    table[0xCB] = &&op_CB;
    table[0xCC] = &&op_CC;
    table[0xCD] = &&op_CD;
    table[0xCE] = &&op_CE;
    table[0xCF] = &&op_CF;
    table[0xD4] = &&op_D4;
    table[0xD5] = &&op_D5;
    table[0xD6] = &&op_D6;
    table[0xD7] = &&op_D7;
    table[0xD8] = &&op_D8;
    table[0xD9] = &&op_D9;
    table[0xDA] = &&op_DA;
    table[0xDB] = &&op_DB;
    table[0xDC] = &&op_DC;
    table[0xDD] = &&op_DD;
    table[0xDE] = &&op_DE;
    table[0xDF] = &&op_DF;
    table[0xE0] = &&op_E0;
    table[0xE1] = &&op_E1;
    table[0xE2] = &&op_E2;
    table[0xE3] = &&op_E3;
    table[0xE4] = &&op_E4;
    table[0xE5] = &&op_E5;
    table[0xEC] = &&op_EC;
    table[0xED] = &&op_ED;
    table[0xE6] = &&op_E6;
    table[0xE7] = &&op_E7;
    table[0xEE] = &&op_EE;
    table[0xEF] = &&op_EF;
    table[0xE8] = &&op_E8;
    table[0xE9] = &&op_E9;
    table[0xEA] = &&op_EA;
    table[0xEB] = &&op_EB;
    table[0xF4] = &&op_F4;
    table[0xF5] = &&op_F5;
    table[0xF6] = &&op_F6;
    table[0xF7] = &&op_F7;
    table[0xF8] = &&op_F8;
    table[0xF9] = &&op_F9;
    table[0xFA] = &&op_FA;
    table[0xFB] = &&op_FB;
    table[0xFC] = &&op_FC;
    table[0xFD] = &&op_FD;
    table[0xFE] = &&op_FE;
    table[0xFF] = &&op_FF;
    for (int i = 0x40; i <= 0x4F; ++i) table[i] = &&op_40;
    for (int i = 0x50; i <= 0x57; ++i) table[i] = &&op_50;
    for (int i = 0x58; i <= 0x5F; ++i) table[i] = &&op_58;
    for (int i = 0x70; i <= 0x7F; ++i) table[i] = &&op_70;
    for (int i = 0x91; i <= 0x97; ++i) table[i] = &&op_91;
    for (int i = 0xB0; i <= 0xB7; ++i) table[i] = &&op_B0;
    for (int i = 0xB8; i <= 0xBF; ++i) table[i] = &&op_B8;
    ready = true;
  }
  using L = FastCpu::Lazy;
  uint8_t op;
// Ends one instruction and starts the next. The order matters: a reason to leave comes first, then
// the step after an SS load, which costs no budget and cannot be cut off, then the budget and TF.
// Prefix state is cleared here, so none leaks into the following instruction.
#define NEXT                                    \
  do {                                          \
    if (out != Out::next) return budget;        \
    if (shadow)                                 \
      shadow = false;                           \
    else if (--budget <= 0 || (c.eflags_ & TF)) \
      return budget;                            \
    start = c.ip_;                              \
    csb = base(CS);                             \
    o32 = a32 = false;                          \
    seg = -1;                                   \
    rep = 0;                                    \
    op = f8();                                  \
    goto* table[op];                            \
  } while (0)
  // The first instruction gets the same fresh state, without the tests, so even a budget of 1 runs
  // one.
  start = c.ip_;
  csb = base(CS);
  o32 = a32 = false;
  seg = -1;
  rep = 0;
// Prefixes come back here rather than through NEXT, so what they set holds for the opcode that
// follows and they do not count as instructions. A later prefix of the same kind replaces an
// earlier one.
next:
  op = f8();
  goto* table[op];
  {
  op_26:
    seg = ES;
    goto next;
  op_2E:
    seg = CS;
    goto next;
  op_36:
    seg = SS;
    goto next;
  op_3E:
    seg = DS;
    goto next;
  op_64:
    seg = FS;
    goto next;
  op_65:
    seg = GS;
    goto next;
  op_66:
    o32 = true;
    goto next;
  op_67:
    a32 = true;
    goto next;
  op_F0:
    // LOCK has no effect: no other CPU shares this memory.
    goto next;
  op_F2:
  op_F3:
    rep = op;
    goto next;
  op_00:
  op_08:
  op_10:
  op_18:
  op_20:
  op_28:
  op_30:
  op_38:
    alu_form(op);
    NEXT;
  op_06:
    push_op(c.seg_[ES]);
    NEXT;
  op_07:
    c.seg_[ES] = static_cast<uint16_t>(pop_op());
    NEXT;
  op_0E:
    push_op(c.seg_[CS]);
    NEXT;
  op_16:
    push_op(c.seg_[SS]);
    NEXT;
  op_17:
    c.seg_[SS] = static_cast<uint16_t>(pop_op());
    shadow = true;
    NEXT;
  op_1E:
    push_op(c.seg_[DS]);
    NEXT;
  op_1F:
    c.seg_[DS] = static_cast<uint16_t>(pop_op());
    NEXT;
  op_0F:
    if (!two_byte()) invalid();
    NEXT;
  op_27:
  op_2F : {  // DAA, DAS
    // Corrects AL after adding or subtracting packed decimals: 15h + 27h = 3Ch, whose low digit is
    // over 9, becomes 42h. AF carries the same news when the digit itself wrapped.
    uint32_t f = c.flags();
    uint8_t al = reg<uint8_t>(AXr), old = al;
    bool old_cf = f & CF, cf = false, af = false;
    if ((al & 0x0F) > 9 || (f & AF)) {
      // The byte may wrap while the low digit is corrected: above F9h upwards, below 6 downwards.
      cf = old_cf || (op == 0x27 ? al > 0xF9 : al < 6);
      al = static_cast<uint8_t>(op == 0x27 ? al + 6 : al - 6);
      af = true;
    }
    // The upper digit is judged by AL as it came in, not as corrected: 9Ah first becomes A0h, then
    // 00h with CF set. DAS keeps a borrow from the first step.
    if (old > 0x99 || old_cf) {
      al = static_cast<uint8_t>(op == 0x27 ? al + 0x60 : al - 0x60);
      cf = true;
    } else if (op == 0x27) {
      cf = false;
    }
    set_reg<uint8_t>(AXr, al);
    c.eflags_ = (f & ~arith) | (cf ? CF : 0) | (af ? AF : 0) | szp(al, 8);
    NEXT;
  }
  op_37:
  op_3F : {  // AAA, AAS
    uint32_t f = c.flags();
    uint16_t a = ax();
    bool adjust = (a & 0x0F) > 9 || (f & AF);
    if (adjust) {
      if (op == 0x37)
        a = static_cast<uint16_t>(a + 0x106);
      else
        a = static_cast<uint16_t>(a - 0x106);  // AX - 6, AH - 1: AL's borrow reaches AH
    }
    a &= 0xFF0F;
    set_reg<uint16_t>(AXr, a);
    c.eflags_ = (f & ~arith) | (adjust ? CF | AF : 0) | szp(a & 0xFF, 8);
    NEXT;
  }
  op_60 : {
    // SP changes with each push, so the value from before the first is kept for its slot.
    uint32_t s = c.r_[SPr];
    for (int i = 0; i < 8; ++i) push_op(i == SPr ? s : c.r_[i]);
    NEXT;
  }
  op_61:
    for (int i = 7; i >= 0; --i) {
      uint32_t v = pop_op();
      // The stored SP is read to step over it and then dropped; loading it would move the stack in
      // the middle of the loop.
      if (i == SPr) continue;
      if (o32)
        c.r_[i] = v;
      else
        set_reg<uint16_t>(i, static_cast<uint16_t>(v));
    }
    NEXT;
  op_62 : {  // BOUND
    Rm x = modrm();
    if (x.is_reg) {
      invalid();
      NEXT;
    }
    // Both limits are signed and belong to the range: the lower at the operand, the upper right
    // after it.
    bool inside;
    if (o32) {
      int32_t v = static_cast<int32_t>(reg<uint32_t>(rm_reg));
      inside = v >= static_cast<int32_t>(rd(lin(x))) && v <= static_cast<int32_t>(rd(lin_at(x, 4)));
    } else {
      int16_t v = static_cast<int16_t>(reg<uint16_t>(rm_reg));
      inside = v >= static_cast<int16_t>(rw(lin(x))) && v <= static_cast<int16_t>(rw(lin_at(x, 2)));
    }
    if (!inside) fault(5);
    NEXT;
  }
  op_68:
    push_op(fop());
    NEXT;
  op_6A:
    push_op(static_cast<uint32_t>(static_cast<int8_t>(f8())));
    NEXT;
  op_69:
  op_6B : {
    Rm x = modrm();
    // The immediate follows ModRM and displacement. A byte is sign-extended for either operand
    // size.
    int32_t imm = op == 0x6B ? static_cast<int8_t>(f8())
                  : o32      ? static_cast<int32_t>(f32())
                             : static_cast<int16_t>(f16());
    if (o32)
      imul3<uint32_t>(x, imm);
    else
      imul3<uint16_t>(x, imm);
    NEXT;
  }
  op_6C:
    string_op<uint8_t>(op);
    NEXT;
  op_6E:
    string_op<uint8_t>(op);
    NEXT;
  op_6D:
  op_6F:
    if (o32)
      string_op<uint32_t>(op);
    else
      string_op<uint16_t>(op);
    NEXT;
  op_80:
  op_82 : {
    Rm x = modrm();
    // Copied because a ModRM read sets rm_reg; here it is the number of the operation, not a
    // register.
    int o = rm_reg;
    uint8_t r = alu<uint8_t>(o, get<uint8_t>(x), f8());
    if (o != 7) put<uint8_t>(x, r);
    NEXT;
  }
  op_81:
  op_83 : {
    Rm x = modrm();
    int o = rm_reg;
    if (o32) {
      uint32_t v = get<uint32_t>(x);
      // 83h has a byte immediate that is sign-extended: FFh acts as -1, FFFFh for a word.
      uint32_t imm = op == 0x83 ? static_cast<uint32_t>(static_cast<int8_t>(f8())) : f32();
      uint32_t r = alu<uint32_t>(o, v, imm);
      if (o != 7) put<uint32_t>(x, r);
    } else {
      uint16_t v = get<uint16_t>(x);
      uint16_t imm = op == 0x83 ? static_cast<uint16_t>(static_cast<int8_t>(f8())) : f16();
      uint16_t r = alu<uint16_t>(o, v, imm);
      if (o != 7) put<uint16_t>(x, r);
    }
    NEXT;
  }
  op_84 : {
    Rm x = modrm();
    alu<uint8_t>(4, get<uint8_t>(x), reg<uint8_t>(rm_reg));
    NEXT;
  }
  op_85 : {
    Rm x = modrm();
    if (o32)
      alu<uint32_t>(4, get<uint32_t>(x), reg<uint32_t>(rm_reg));
    else
      alu<uint16_t>(4, get<uint16_t>(x), reg<uint16_t>(rm_reg));
    NEXT;
  }
  op_86 : {
    Rm x = modrm();
    uint8_t a = get<uint8_t>(x), b = reg<uint8_t>(rm_reg);
    put<uint8_t>(x, b);
    set_reg<uint8_t>(rm_reg, a);
    NEXT;
  }
  op_87 : {
    Rm x = modrm();
    if (o32) {
      uint32_t a = get<uint32_t>(x), b = reg<uint32_t>(rm_reg);
      put<uint32_t>(x, b);
      set_reg<uint32_t>(rm_reg, a);
    } else {
      uint16_t a = get<uint16_t>(x), b = reg<uint16_t>(rm_reg);
      put<uint16_t>(x, b);
      set_reg<uint16_t>(rm_reg, a);
    }
    NEXT;
  }
  op_88 : {
    Rm x = modrm();
    put<uint8_t>(x, reg<uint8_t>(rm_reg));
    NEXT;
  }
  op_89 : {
    Rm x = modrm();
    if (o32)
      put<uint32_t>(x, reg<uint32_t>(rm_reg));
    else
      put<uint16_t>(x, reg<uint16_t>(rm_reg));
    NEXT;
  }
  op_8A : {
    Rm x = modrm();
    set_reg<uint8_t>(rm_reg, get<uint8_t>(x));
    NEXT;
  }
  op_8B : {
    Rm x = modrm();
    if (o32)
      set_reg<uint32_t>(rm_reg, get<uint32_t>(x));
    else
      set_reg<uint16_t>(rm_reg, get<uint16_t>(x));
    NEXT;
  }
  op_8C : {
    Rm x = modrm();
    if (rm_reg > 5) {
      invalid();
      NEXT;
    }
    // A 32-bit register takes the selector with zeros above it; to memory just two bytes are
    // written, whatever the operand size.
    if (x.is_reg && o32)
      set_reg<uint32_t>(x.r, c.seg_[rm_reg]);
    else
      put<uint16_t>(x, c.seg_[rm_reg]);
    NEXT;
  }
  op_8D : {
    Rm x = modrm();
    // LEA gives the address and never reads memory, so a register has nothing to offer.
    if (x.is_reg) {
      invalid();
      NEXT;
    }
    if (o32)
      set_reg<uint32_t>(rm_reg, x.off);
    else
      set_reg<uint16_t>(rm_reg, static_cast<uint16_t>(x.off));
    NEXT;
  }
  op_8E : {
    Rm x = modrm();
    // CS can change only by a jump, call, return or interrupt, so a move to it is invalid.
    if (rm_reg > 5 || rm_reg == CS) {
      invalid();
      NEXT;
    }
    c.seg_[rm_reg] = get<uint16_t>(x);
    if (rm_reg == SS) shadow = true;
    NEXT;
  }
  op_8F : {
    // The operand's address is taken with SP after the pop.
    uint32_t v = pop_op();
    Rm x = modrm();
    if (o32)
      put<uint32_t>(x, v);
    else
      put<uint16_t>(x, static_cast<uint16_t>(v));
    NEXT;
  }
  op_90:
    NEXT;
  op_98:
    if (o32)
      c.r_[AXr] = static_cast<uint32_t>(static_cast<int16_t>(c.r_[AXr]));
    else
      set_reg<uint16_t>(AXr, static_cast<uint16_t>(static_cast<int8_t>(c.r_[AXr])));
    NEXT;
  op_99:
    if (o32)
      c.r_[DXr] = (c.r_[AXr] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    else
      set_reg<uint16_t>(DXr, (c.r_[AXr] & 0x8000) ? 0xFFFF : 0);
    NEXT;
  op_9A : {
    // Offset and segment are both read before the pushes, so IP already stands after the
    // instruction and is the return address.
    uint32_t off = fop();
    uint16_t s = f16();
    push_op(c.seg_[CS]);
    push_op(c.ip_);
    c.seg_[CS] = s, c.ip_ = off & 0xFFFF;
    NEXT;
  }
  op_9B:
    fpu_wait();
    NEXT;
  op_9C:
    if (o32)
      push32(c.flags() & 0x00FCFFFF);
    else
      push16(static_cast<uint16_t>(c.flags()));
    NEXT;
  op_9D:
    if (o32)
      c.set_flags((c.eflags_ & ~popf32) | (pop32() & popf32));
    else
      c.set_flags((c.eflags_ & ~popf16) | (pop16() & popf16));
    NEXT;
  op_9E:
    // Byte register 4 is AH. OF is not in the list, so SAHF leaves it.
    put_flags(SF | ZF | AF | PF | CF, reg<uint8_t>(4));
    NEXT;
  op_9F:
    set_reg<uint8_t>(4, static_cast<uint8_t>((c.flags() & 0xD5) | 0x02));
    NEXT;
  op_A0:
  op_A1:
  op_A2:
  op_A3 : {
    // The offset in the instruction has the address size, while the data has the operand size.
    uint32_t off = a32 ? f32() : f16();
    uint32_t at = base(seg >= 0 ? seg : DS) + off;
    if (op == 0xA0)
      set_reg<uint8_t>(AXr, rb(at));
    else if (op == 0xA2)
      wb(at, reg<uint8_t>(AXr));
    else if (op == 0xA1)
      o32 ? set_reg<uint32_t>(AXr, rd(at)) : set_reg<uint16_t>(AXr, rw(at));
    else
      o32 ? wd(at, c.r_[AXr]) : ww(at, ax());
    NEXT;
  }
  op_A4:
  op_A6:
  op_AA:
  op_AC:
  op_AE:
    string_op<uint8_t>(op);
    NEXT;
  op_A5:
  op_A7:
  op_AB:
  op_AD:
  op_AF:
    if (o32)
      string_op<uint32_t>(op);
    else
      string_op<uint16_t>(op);
    NEXT;
  op_A8:
    alu<uint8_t>(4, reg<uint8_t>(AXr), f8());
    NEXT;
  op_A9:
    if (o32)
      alu<uint32_t>(4, c.r_[AXr], f32());
    else
      alu<uint16_t>(4, ax(), f16());
    NEXT;
  op_C0:
  op_C1:
  op_D0:
  op_D1:
  op_D2:
  op_D3 : {
    Rm x = modrm();
    int o = rm_reg;
    unsigned n;
    // The count is a byte after the operand, 1 or CL, by opcode pair. It is read after modrm()
    // took the displacement; shift() cuts it to five bits.
    if (op <= 0xC1)
      n = f8();
    else if (op <= 0xD1)
      n = 1;
    else
      n = c.r_[CXr] & 0xFF;
    if (op & 1) {
      if (o32)
        put<uint32_t>(x, shift<uint32_t>(o, get<uint32_t>(x), n));
      else
        put<uint16_t>(x, shift<uint16_t>(o, get<uint16_t>(x), n));
    } else {
      put<uint8_t>(x, shift<uint8_t>(o, get<uint8_t>(x), n));
    }
    NEXT;
  }
  op_C2 : {
    uint16_t n = f16();
    // The return address comes off before `n` more bytes of arguments are dropped.
    c.ip_ = pop_op() & 0xFFFF;
    set_sp(sp() + n);
    NEXT;
  }
  op_C3:
    c.ip_ = pop_op() & 0xFFFF;
    NEXT;
  op_C4:
  op_C5:
    if (o32)
      far_load<uint32_t>(op == 0xC4 ? ES : DS);
    else
      far_load<uint16_t>(op == 0xC4 ? ES : DS);
    NEXT;
  op_C6 : {
    Rm x = modrm();
    put<uint8_t>(x, f8());
    NEXT;
  }
  op_C7 : {
    Rm x = modrm();
    if (o32)
      put<uint32_t>(x, f32());
    else
      put<uint16_t>(x, f16());
    NEXT;
  }
  op_C8 : {  // ENTER
    uint16_t size = f16();
    // The nesting depth is used modulo 32.
    unsigned level = f8() & 31;
    push_op(c.r_[BPr]);
    // SP right after BP was pushed is the new frame's BP; it is kept, as the pushes below move SP.
    uint32_t frame = sp();
    if (level > 0) {
      // Copies the frame pointers of the outer levels from the old frame, going down from the old
      // BP, and then adds the new one. At level 1 the loop does nothing and just the new one is
      // pushed.
      for (unsigned i = 1; i < level; ++i) {
        uint16_t bp = static_cast<uint16_t>(c.r_[BPr] - (o32 ? 4 : 2));
        set_reg<uint16_t>(BPr, bp);
        push_op(o32 ? rd(base(SS) + bp) : rw(base(SS) + bp));
      }
      push_op(frame);
    }
    if (o32)
      c.r_[BPr] = (c.r_[BPr] & 0xFFFF0000u) | frame;
    else
      set_reg<uint16_t>(BPr, static_cast<uint16_t>(frame));
    // Room for the locals comes below the copied pointers.
    set_sp(sp() - size);
    NEXT;
  }
  op_C9:
    set_sp(c.r_[BPr]);
    if (o32)
      c.r_[BPr] = pop32();
    else
      set_reg<uint16_t>(BPr, pop16());
    NEXT;
  op_CA:
  op_CB : {
    uint16_t n = op == 0xCA ? f16() : 0;
    uint32_t ip = pop_op();
    c.seg_[CS] = static_cast<uint16_t>(pop_op());
    c.ip_ = ip & 0xFFFF;
    set_sp(sp() + n);
    NEXT;
  }
  op_CC:
    interrupt(3);
    NEXT;
  op_CD:
    interrupt(f8());
    NEXT;
  op_CE:
    // As with INT n, the handler sees IP after the instruction; the divide error and BOUND report
    // the instruction itself.
    if (c.flags() & OF) interrupt(4);
    NEXT;
  op_CF : {
    uint32_t ip = pop_op();
    c.seg_[CS] = static_cast<uint16_t>(pop_op());
    c.ip_ = ip & 0xFFFF;
    if (o32)
      c.set_flags((c.eflags_ & ~popf32) | (pop32() & popf32));
    else
      c.set_flags((c.eflags_ & ~popf16) | (pop16() & popf16));
    NEXT;
  }
  op_D4 : {  // AAM
    uint8_t n = f8();
    // The divisor is part of the instruction and usually 10; 0 is a divide error.
    if (n == 0) {
      fault(0);
      NEXT;
    }
    uint8_t al = reg<uint8_t>(AXr);
    uint8_t lo = static_cast<uint8_t>(al % n);
    // AL = 4Bh, which is 75, divided by 10 gives AX = 0705h. SF, ZF and PF follow the remainder.
    set_reg<uint16_t>(AXr, static_cast<uint16_t>((al / n) << 8 | lo));
    c.eflags_ = (c.flags() & ~arith) | szp(lo, 8);
    NEXT;
  }
  op_D5 : {  // AAD
    uint8_t n = f8();
    // The inverse: AX = 0705h gives 7 * 10 + 5 = 4Bh in AL, and AH becomes 0.
    uint8_t al = static_cast<uint8_t>(reg<uint8_t>(AXr) + reg<uint8_t>(4) * n);
    set_reg<uint16_t>(AXr, al);
    c.eflags_ = (c.flags() & ~arith) | szp(al, 8);
    NEXT;
  }
  op_D6:  // SALC
    set_reg<uint8_t>(AXr, cf_now() ? 0xFF : 0);
    NEXT;
  op_D7 : {
    uint32_t off = (a32 ? c.r_[BXr] : c.r_[BXr] & 0xFFFF) + reg<uint8_t>(AXr);
    // The sum wraps inside the segment with 16-bit addresses.
    if (!a32) off &= 0xFFFF;
    set_reg<uint8_t>(AXr, rb(base(seg >= 0 ? seg : DS) + off));
    NEXT;
  }
  op_D8:
  op_D9:
  op_DA:
  op_DB:
  op_DC:
  op_DD:
  op_DE:
  op_DF:
    if (!fpu(op)) invalid();
    NEXT;
  op_E0:
  op_E1:
  op_E2 : {
    int8_t d = static_cast<int8_t>(f8());
    // The counter goes down without touching the flags, so LOOPZ can test an earlier compare. CX =
    // 0 becomes FFFFh and the loop runs 65536 times.
    uint32_t n = count() - 1;
    set_count(n);
    bool go = n != 0;
    if (op == 0xE0) go = go && !zf_now();
    if (op == 0xE1) go = go && zf_now();
    if (go) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    NEXT;
  }
  op_E3 : {
    int8_t d = static_cast<int8_t>(f8());
    if (count() == 0) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    NEXT;
  }
  op_E4:
  op_E5:
  op_EC:
  op_ED : {
    // Opcodes below E8h have the port as a byte in the instruction; the others take all of DX.
    uint16_t port = op < 0xE8 ? f8() : static_cast<uint16_t>(c.r_[DXr]);
    int size = (op & 1) ? (o32 ? 4 : 2) : 1;
    uint32_t all = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
    uint32_t v = c.port_in_ ? c.port_in_(port, size) & all : all;
    if (size == 1)
      set_reg<uint8_t>(AXr, static_cast<uint8_t>(v));
    else if (size == 2)
      set_reg<uint16_t>(AXr, static_cast<uint16_t>(v));
    else
      c.r_[AXr] = v;
    // A port handler may have called stop(); this ends the block with the instruction complete.
    if (c.stop_) out = Out::stop;
    NEXT;
  }
  op_E6:
  op_E7:
  op_EE:
  op_EF : {
    uint16_t port = op < 0xE8 ? f8() : static_cast<uint16_t>(c.r_[DXr]);
    int size = (op & 1) ? (o32 ? 4 : 2) : 1;
    uint32_t all = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
    if (c.port_out_) c.port_out_(port, size, c.r_[AXr] & all);
    if (c.stop_) out = Out::stop;
    NEXT;
  }
  op_E8 : {
    // A word needs no sign extension, since the sum is cut to 16 bits: adding FFFEh is the same as
    // going back 2.
    uint32_t d = o32 ? f32() : f16();
    push_op(c.ip_);
    c.ip_ = (c.ip_ + d) & 0xFFFF;
    NEXT;
  }
  op_E9 : {
    uint32_t d = o32 ? f32() : f16();
    c.ip_ = (c.ip_ + d) & 0xFFFF;
    NEXT;
  }
  op_EA : {
    uint32_t off = fop();
    uint16_t s = f16();
    c.seg_[CS] = s, c.ip_ = off & 0xFFFF;
    NEXT;
  }
  op_EB : {
    int8_t d = static_cast<int8_t>(f8());
    c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    NEXT;
  }
  op_F4:
    // NEXT sees this before the next opcode is fetched, so IP stays just after HLT.
    out = Out::halt;
    NEXT;
  op_F5:
    put_flags(CF, cf_now() ? 0 : CF);
    NEXT;
  op_F6 : {
    Rm x = modrm();
    group3<uint8_t>(x);
    NEXT;
  }
  op_F7 : {
    Rm x = modrm();
    if (o32)
      group3<uint32_t>(x);
    else
      group3<uint16_t>(x);
    NEXT;
  }
  op_F8:
    put_flags(CF, 0);
    NEXT;
  op_F9:
    put_flags(CF, CF);
    NEXT;
  op_FA:
    c.eflags_ &= ~IF;
    NEXT;
  op_FB:
    c.eflags_ |= IF;
    NEXT;
  op_FC:
    c.eflags_ &= ~DF;
    NEXT;
  op_FD:
    c.eflags_ |= DF;
    NEXT;
  op_FE : {
    Rm x = modrm();
    if (rm_reg > 1) {
      invalid();
      NEXT;
    }
    uint8_t v = get<uint8_t>(x);
    uint8_t r = static_cast<uint8_t>(rm_reg == 0 ? v + 1 : v - 1);
    // The second operand is given as 1 for both directions, and flags() derives OF and AF from it.
    lazy(rm_reg == 0 ? L::inc : L::dec, 8, v, 1, r);
    put<uint8_t>(x, r);
    NEXT;
  }
  op_FF : {
    Rm x = modrm();
    switch (rm_reg) {
      case 0:
      case 1: {
        if (o32) {
          uint32_t v = get<uint32_t>(x);
          uint32_t r = rm_reg == 0 ? v + 1 : v - 1;
          lazy(rm_reg == 0 ? L::inc : L::dec, 32, v, 1, r);
          put<uint32_t>(x, r);
        } else {
          uint16_t v = get<uint16_t>(x);
          uint16_t r = static_cast<uint16_t>(rm_reg == 0 ? v + 1 : v - 1);
          lazy(rm_reg == 0 ? L::inc : L::dec, 16, v, 1, r);
          put<uint16_t>(x, r);
        }
        NEXT;
      }
      case 2: {
        // The target is read before the push, because the operand may lie where the return address
        // is about to go.
        uint32_t to = o32 ? get<uint32_t>(x) : get<uint16_t>(x);
        push_op(c.ip_);
        c.ip_ = to & 0xFFFF;
        NEXT;
      }
      case 4: {
        uint32_t to = o32 ? get<uint32_t>(x) : get<uint16_t>(x);
        c.ip_ = to & 0xFFFF;
        NEXT;
      }
      case 3:
      case 5: {
        // A far target is an offset and a segment in memory, which a register cannot hold.
        if (x.is_reg) {
          invalid();
          NEXT;
        }
        uint32_t to = o32 ? rd(lin(x)) : rw(lin(x));
        uint16_t s = rw(lin_at(x, o32 ? 4 : 2));
        if (rm_reg == 3) {
          push_op(c.seg_[CS]);
          push_op(c.ip_);
        }
        c.seg_[CS] = s, c.ip_ = to & 0xFFFF;
        NEXT;
      }
      case 6:
        push_op(o32 ? get<uint32_t>(x) : get<uint16_t>(x));
        NEXT;
      default: {
        invalid();
        NEXT;
      }
    }
  }
  op_40 : {
    // The low three bits are the register; 40h to 47h count up and 48h to 4Fh down.
    int i = op & 7;
    bool inc = op < 0x48;
    if (o32) {
      uint32_t v = c.r_[i], r = inc ? v + 1 : v - 1;
      lazy(inc ? L::inc : L::dec, 32, v, 1, r);
      c.r_[i] = r;
    } else {
      uint16_t v = reg<uint16_t>(i), r = static_cast<uint16_t>(inc ? v + 1 : v - 1);
      lazy(inc ? L::inc : L::dec, 16, v, 1, r);
      set_reg<uint16_t>(i, r);
    }
    NEXT;
  }
  op_50 : {
    // PUSH SP pushes SP as it was before the push (a 286 and later).
    push_op(c.r_[op & 7]);
    NEXT;
  }
  op_58 : {
    uint32_t v = pop_op();
    if (o32)
      c.r_[op & 7] = v;
    else
      set_reg<uint16_t>(op & 7, static_cast<uint16_t>(v));
    NEXT;
  }
  op_70 : {
    int8_t d = static_cast<int8_t>(f8());
    if (cond(op & 15)) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    NEXT;
  }
  op_91 : {
    int i = op & 7;
    if (o32) {
      std::swap(c.r_[AXr], c.r_[i]);
    } else {
      uint16_t a = ax(), b = reg<uint16_t>(i);
      set_reg<uint16_t>(AXr, b);
      set_reg<uint16_t>(i, a);
    }
    NEXT;
  }
  op_B0 : {
    set_reg<uint8_t>(op & 7, f8());
    NEXT;
  }
  op_B8 : {
    if (o32)
      c.r_[op & 7] = f32();
    else
      set_reg<uint16_t>(op & 7, f16());
    NEXT;
  }
  op_invalid : {
    invalid();
    NEXT;
  }
  }
}

#undef NEXT

// ------------------------------------------------------------------ decoded blocks

// One decoded instruction: its handler and its operands as the handler wants them.
struct Op;
using OpFn = void (*)(Exec&, const Op*);
struct Op {
  OpFn fn = nullptr;
  uint32_t disp = 0;        // the memory operand's displacement
  uint32_t imm = 0;         // an immediate, or where a jump goes
  uint32_t amask = 0xFFFF;  // the address size's mask
  // `ip` is the first prefix and `next` the byte after the instruction. IP is not kept up to date
  // inside a block, so a handler that leaves or can fault takes it from here.
  uint16_t ip = 0, next = 0;
  uint8_t r = 0;    // the reg field
  uint8_t rr = 0;   // the reg field's register, as a byte offset in the register file
  uint8_t rmi = 0;  // the r/m field's register
  uint8_t x = 0;    // and as a byte offset in the register file
  // Number 8 stands for no register: off_of adds r_[8] without a test, so that element must stay
  // 0.
  uint8_t b1 = 8, b2 = 8, scale = 0;  // base and index of the memory operand (8: none)
  uint8_t s = DS;                     // its segment
  uint8_t cc = 0;                     // a condition, a count's source
  uint8_t rep = 0;
  int8_t seg = -1;  // the segment override
  bool o32 = false, a32 = false;
};

// A straight run of decoded instructions from one CS:IP. The tail that ends a full block is in
// `ops` but not in `count`.
struct FastCpu::Block {
  std::vector<Op> ops;  // the last one leaves the block
  int count = 0;        // instructions
  // The blocks run after this one the last times (CS:IP and the block), while nothing
  // has been dropped since (`epoch`).
  uint32_t epoch = 0;
  // CS in the upper and IP in the lower half, as block_at builds its keys.
  uint32_t link_key[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  Block* link[2] = {nullptr, nullptr};
  // Alternates between the two links, so both ways out of a conditional jump can stay known.
  uint8_t next_link = 0;
};

// The handlers: each does its instruction and goes on to the next one's (a tail call),
// or leaves the block with IP where the program goes on.
#define GO(e, op) return (op + 1)->fn(e, op + 1)
// Used after a store that may have hit this very block. The operations that follow were decoded
// from the old bytes, so the block is left and decoded again from `next`. `op` is still readable,
// because dropped blocks are freed only after the handler has returned.
#define GO_STORED(e, op)                          \
  do {                                            \
    if (__builtin_expect(e.c.code_changed_, 0)) { \
      e.c.ip_ = op->next;                         \
      return;                                     \
    }                                             \
    GO(e, op);                                    \
  } while (0)

// The handlers are templates over the operand type T, M for an operand in memory, and a constant
// such as the ALU number. Decoder picks the instance, so nothing of this is tested while the block
// runs.
struct Ops {
  using L = FastCpu::Lazy;
  template <class T>
  static T getr(Exec& e, uint8_t at) {
    T v;
    // `at` is a byte offset into the register file, so AH is simply byte 1. This relies on a host
    // that stores the low byte first.
    std::memcpy(&v, reinterpret_cast<uint8_t*>(e.c.r_) + at, sizeof v);
    return v;
  }
  template <class T>
  static void setr(Exec& e, uint8_t at, T v) {
    std::memcpy(reinterpret_cast<uint8_t*>(e.c.r_) + at, &v, sizeof v);
  }
  static uint32_t off_of(Exec& e, const Op* op) {
    // The registers are added at full width and then masked, which gives a 16-bit address its wrap
    // within the segment.
    return (e.c.r_[op->b1] + (e.c.r_[op->b2] << op->scale) + op->disp) & op->amask;
  }
  static uint32_t lin_of(Exec& e, const Op* op) {
    return (uint32_t{e.c.seg_[op->s]} << 4) + off_of(e, op);
  }
  template <class T, bool M>
  static T get_rm(Exec& e, const Op* op, uint32_t& lin) {
    if constexpr (M) {
      // The address goes back to the caller for put_rm, so the result lands where the operand came
      // from. For a register it is left alone and not used.
      lin = lin_of(e, op);
      return e.rmem<T>(lin);
    } else {
      return getr<T>(e, op->x);
    }
  }
  template <class T, bool M>
  static void put_rm(Exec& e, const Op* op, uint32_t lin, T v) {
    if constexpr (M)
      e.wmem<T>(lin, v);
    else
      setr<T>(e, op->x, v);
  }
  // The operand as the interpreter's helpers take it.
  template <bool M>
  static Exec::Rm rm_of(Exec& e, const Op* op) {
    if constexpr (M)
      return {false, op->r, off_of(e, op), op->s};
    else
      return {true, op->rmi, 0, 0};
  }
  template <class T>
  static void push(Exec& e, T v) {
    if constexpr (sizeof(T) == 4)
      e.push32(v);
    else
      e.push16(v);
  }
  template <class T>
  static T pop(Exec& e) {
    if constexpr (sizeof(T) == 4)
      return e.pop32();
    else
      return e.pop16();
  }

  // ---------------------------------------------------------------- leaving
  static void end(Exec& e, const Op* op) { e.c.ip_ = op->ip; }
  // An instruction the interpreter runs as it reads it; the block ends after it.
  static void slow(Exec& e, const Op* op) {
    // IP goes back to the first prefix, and the interpreter reads the bytes as they are now. Code
    // that changes itself there is therefore seen without any decoding to drop.
    e.c.ip_ = op->ip;
    e.block(1);
  }

  // ---------------------------------------------------------------- arithmetic
  template <class T, bool M, int A>
  static void alu_rm_r(Exec& e, const Op* op) {
    uint32_t lin = 0;
    T r = e.alu<T>(A, get_rm<T, M>(e, op, lin), getr<T>(e, op->rr));
    // CMP writes nothing, so it needs no check for changed code either.
    if constexpr (A != 7) {
      put_rm<T, M>(e, op, lin, r);
      if constexpr (M) GO_STORED(e, op);
    }
    GO(e, op);
  }
  template <class T, bool M, int A>
  static void alu_r_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    T r = e.alu<T>(A, getr<T>(e, op->rr), get_rm<T, M>(e, op, lin));
    if constexpr (A != 7) setr<T>(e, op->rr, r);
    GO(e, op);
  }
  template <class T, bool M, int A>
  static void alu_rm_i(Exec& e, const Op* op) {
    uint32_t lin = 0;
    T r = e.alu<T>(A, get_rm<T, M>(e, op, lin), static_cast<T>(op->imm));
    if constexpr (A != 7) {
      put_rm<T, M>(e, op, lin, r);
      if constexpr (M) GO_STORED(e, op);
    }
    GO(e, op);
  }
  template <class T, bool M, int>
  static void test_rm_r(Exec& e, const Op* op) {
    uint32_t lin = 0;
    e.alu<T>(4, get_rm<T, M>(e, op, lin), getr<T>(e, op->rr));
    GO(e, op);
  }
  template <class T, bool M, int>
  static void test_rm_i(Exec& e, const Op* op) {
    uint32_t lin = 0;
    e.alu<T>(4, get_rm<T, M>(e, op, lin), static_cast<T>(op->imm));
    GO(e, op);
  }
  template <class T, bool M, int Inc>
  static void incdec(Exec& e, const Op* op) {
    uint32_t lin = 0;
    T v = get_rm<T, M>(e, op, lin);
    T r = static_cast<T>(Inc ? v + 1 : v - 1);
    e.lazy(Inc ? L::inc : L::dec, bits_of<T>(), v, 1, r);
    put_rm<T, M>(e, op, lin, r);
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void shift(Exec& e, const Op* op) {
    uint32_t lin = 0;
    // `cc` says that the count is in CL, which is known only when the instruction runs.
    unsigned n = op->cc ? e.c.r_[CXr] & 0xFF : op->imm;
    T v = get_rm<T, M>(e, op, lin);
    put_rm<T, M>(e, op, lin, e.shift<T>(op->r, v, n));
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  // NOT, NEG, MUL, IMUL, DIV, IDIV: a divide error leaves the block.
  template <class T, bool M, int>
  static void group3(Exec& e, const Op* op) {
    // Exec::group3 was written for the interpreter and reads these fields, so they are filled as
    // modrm() and NEXT would have done. TEST never comes here, as its immediate would be read from
    // the stream.
    e.rm_reg = op->r;
    e.start = op->ip;
    e.c.ip_ = op->next;
    e.group3<T>(rm_of<M>(e, op));
    // INT 0 was raised and its handler may have moved CS:IP, so the rest of the block no longer
    // applies.
    if (e.delivered) return;
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void imul3(Exec& e, const Op* op) {
    e.rm_reg = op->r;
    // In the two-operand form the factor is the target register itself; otherwise it is the
    // immediate, already extended by the decoder.
    int32_t imm = op->cc ? sx<T>(getr<T>(e, op->rr)) : static_cast<int32_t>(op->imm);
    e.imul3<T>(rm_of<M>(e, op), imm);
    GO(e, op);
  }

  // ---------------------------------------------------------------- moves
  template <class T, bool M, int>
  static void mov_rm_r(Exec& e, const Op* op) {
    put_rm<T, M>(e, op, M ? lin_of(e, op) : 0, getr<T>(e, op->rr));
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void mov_r_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    setr<T>(e, op->rr, get_rm<T, M>(e, op, lin));
    GO(e, op);
  }
  template <class T, bool M, int>
  static void mov_rm_i(Exec& e, const Op* op) {
    put_rm<T, M>(e, op, M ? lin_of(e, op) : 0, static_cast<T>(op->imm));
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void xchg(Exec& e, const Op* op) {
    uint32_t lin = 0;
    // Both values are read before either is written.
    T a = get_rm<T, M>(e, op, lin), b = getr<T>(e, op->rr);
    put_rm<T, M>(e, op, lin, b);
    setr<T>(e, op->rr, a);
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void lea(Exec& e, const Op* op) {
    setr<T>(e, op->rr, static_cast<T>(off_of(e, op)));
    GO(e, op);
  }
  // MOVZX, MOVSX: T the source, the destination's size in cc (and 0x80: signed).
  template <class T, bool M, int>
  static void movx(Exec& e, const Op* op) {
    uint32_t lin = 0;
    T v = get_rm<T, M>(e, op, lin);
    // Sign or zero extension goes to 32 bits first, and the store below cuts it to the target's
    // size.
    uint32_t w = (op->cc & 0x80) ? static_cast<uint32_t>(sx<T>(v)) : v;
    if ((op->cc & 0x7F) == 4)
      setr<uint32_t>(e, op->rr, w);
    else
      setr<uint16_t>(e, op->rr, static_cast<uint16_t>(w));
    GO(e, op);
  }
  template <class T, bool M, int>
  static void setcc(Exec& e, const Op* op) {
    put_rm<uint8_t, M>(e, op, M ? lin_of(e, op) : 0, e.cond(op->cc) ? 1 : 0);
    if constexpr (M) GO_STORED(e, op);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void mov_sreg_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    e.c.seg_[op->r] = get_rm<uint16_t, M>(e, op, lin);
    GO(e, op);
  }
  template <class T, bool M, int>
  static void mov_rm_sreg(Exec& e, const Op* op) {
    // The 32-bit register form clears the upper half; to memory two bytes are written in any case.
    if constexpr (!M && sizeof(T) == 4) {
      setr<uint32_t>(e, op->x, e.c.seg_[op->r]);
    } else {
      put_rm<uint16_t, M>(e, op, M ? lin_of(e, op) : 0, e.c.seg_[op->r]);
      if constexpr (M) GO_STORED(e, op);
    }
    GO(e, op);
  }
  template <class T, bool, int>
  static void cbw(Exec& e, const Op* op) {
    if constexpr (sizeof(T) == 4)
      e.c.r_[AXr] = static_cast<uint32_t>(static_cast<int16_t>(e.c.r_[AXr]));
    else
      e.set_reg<uint16_t>(AXr, static_cast<uint16_t>(static_cast<int8_t>(e.c.r_[AXr])));
    GO(e, op);
  }
  template <class T, bool, int>
  static void cwd(Exec& e, const Op* op) {
    if constexpr (sizeof(T) == 4)
      e.c.r_[DXr] = (e.c.r_[AXr] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    else
      e.set_reg<uint16_t>(DXr, (e.c.r_[AXr] & 0x8000) ? 0xFFFF : 0);
    GO(e, op);
  }
  template <class T, bool, int>
  static void xlat(Exec& e, const Op* op) {
    uint32_t off = (e.c.r_[BXr] + (e.c.r_[AXr] & 0xFF)) & op->amask;
    e.set_reg<uint8_t>(AXr, e.rb((uint32_t{e.c.seg_[op->s]} << 4) + off));
    GO(e, op);
  }

  // ---------------------------------------------------------------- flags
  template <int F>
  static void flag_op(Exec& e, const Op* op) {
    switch (F) {
      case 0xF5:
        e.put_flags(CF, e.cf_now() ? 0 : CF);
        break;
      case 0xF8:
        e.put_flags(CF, 0);
        break;
      case 0xF9:
        e.put_flags(CF, CF);
        break;
      case 0xFA:
        e.c.eflags_ &= ~IF;
        break;
      case 0xFB:
        e.c.eflags_ |= IF;
        break;
      case 0xFC:
        e.c.eflags_ &= ~DF;
        break;
      case 0xFD:
        e.c.eflags_ |= DF;
        break;
      case 0x9E:
        e.put_flags(SF | ZF | AF | PF | CF, e.reg<uint8_t>(4));
        break;
      case 0x9F:
        e.set_reg<uint8_t>(4, static_cast<uint8_t>((e.c.flags() & 0xD5) | 0x02));
        break;
      default:  // NOP
        break;
    }
    GO(e, op);
  }

  // ---------------------------------------------------------------- the stack
  template <class T, bool, int>
  static void push_r(Exec& e, const Op* op) {
    // The value is read before SP moves, so PUSH SP stores the old SP.
    push<T>(e, getr<T>(e, op->rr));
    GO_STORED(e, op);
  }
  template <class T, bool, int>
  static void pop_r(Exec& e, const Op* op) {
    // SP has already moved when the register is written, so POP SP ends with the value from the
    // stack.
    T v = pop<T>(e);
    setr<T>(e, op->rr, v);
    GO(e, op);
  }
  template <class T, bool, int>
  static void push_i(Exec& e, const Op* op) {
    push<T>(e, static_cast<T>(op->imm));
    GO_STORED(e, op);
  }
  template <class T, bool M, int>
  static void push_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    push<T>(e, get_rm<T, M>(e, op, lin));
    GO_STORED(e, op);
  }
  template <class T, bool, int>
  static void push_seg(Exec& e, const Op* op) {
    push<T>(e, e.c.seg_[op->r]);
    GO_STORED(e, op);
  }
  template <class T, bool, int>
  static void pop_seg(Exec& e, const Op* op) {
    e.c.seg_[op->r] = static_cast<uint16_t>(pop<T>(e));
    GO(e, op);
  }
  template <class T, bool, int>
  static void pushf(Exec& e, const Op* op) {
    // Reading all the flags settles what is pending; the decoder lists them as read, so no earlier
    // instruction drops one that is pushed here.
    if constexpr (sizeof(T) == 4)
      e.push32(e.c.flags() & 0x00FCFFFF);
    else
      e.push16(static_cast<uint16_t>(e.c.flags()));
    GO_STORED(e, op);
  }
  template <class T, bool, int>
  static void leave(Exec& e, const Op* op) {
    // SP takes the frame address before the pop, so the saved BP is read from the frame.
    e.set_sp(e.c.r_[BPr]);
    setr<T>(e, BPr * 4, pop<T>(e));
    GO(e, op);
  }

  // ---------------------------------------------------------------- jumps: the block ends
  // A conditional jump taken leaves the block; not taken, the block goes on.
  template <int CC>
  static void jcc(Exec& e, const Op* op) {
    if (e.cond(CC)) {
      e.c.ip_ = op->imm;
      return;
    }
    GO(e, op);
  }
  static void jmp(Exec& e, const Op* op) { e.c.ip_ = op->imm; }
  template <class T, bool, int>
  static void call(Exec& e, const Op* op) {
    // No check for changed code is needed, as the block ends here and run() looks at what was
    // dropped.
    push<T>(e, op->next);
    e.c.ip_ = op->imm;
  }
  template <class T, bool, int>
  static void ret(Exec& e, const Op* op) {
    e.c.ip_ = pop<T>(e) & 0xFFFF;
    e.set_sp(e.sp() + op->imm);
  }
  template <class T, bool M, int>
  static void jmp_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    e.c.ip_ = get_rm<T, M>(e, op, lin) & 0xFFFF;
  }
  template <class T, bool M, int>
  static void call_rm(Exec& e, const Op* op) {
    uint32_t lin = 0;
    // Read before the push, which could overwrite the operand or move the SP it is addressed with.
    uint32_t to = get_rm<T, M>(e, op, lin);
    push<T>(e, static_cast<T>(op->next));
    e.c.ip_ = to & 0xFFFF;
  }
  // LOOPNZ, LOOPZ, LOOP, JCXZ; A32: ECX.
  template <int K, bool A32>
  static void loop(Exec& e, const Op* op) {
    // K is the opcode's low two bits. JCXZ only tests the counter; the other three take one off it
    // first.
    uint32_t n = A32 ? e.c.r_[CXr] : e.c.r_[CXr] & 0xFFFF;
    bool go;
    if constexpr (K == 3) {
      go = n == 0;
    } else {
      --n;
      if (A32)
        e.c.r_[CXr] = n;
      else
        e.set_reg<uint16_t>(CXr, static_cast<uint16_t>(n));
      // With CX the borrow into the upper half has to be masked away before the test for 0.
      go = (n & (A32 ? 0xFFFFFFFFu : 0xFFFFu)) != 0;
      if (K == 0) go = go && !e.zf_now();
      if (K == 1) go = go && e.zf_now();
    }
    e.c.ip_ = go ? op->imm : op->next;
  }

  // ---------------------------------------------------------------- strings
  template <class T, bool, int Code>
  static void string(Exec& e, const Op* op) {
    // Hands the decoded prefixes to the interpreter's helper, which looks for them in Exec.
    e.seg = op->seg, e.rep = op->rep, e.a32 = op->a32, e.o32 = op->o32;
    e.start = op->ip;
    e.string_op<T>(static_cast<uint8_t>(Code));
    if (__builtin_expect(e.out != Exec::Out::next, 0)) return;  // a long REP paused
    GO_STORED(e, op);
  }
  // LODS, STOS, MOVS without a repeat.
  template <class T, bool, int Code>
  static void string1(Exec& e, const Op* op) {
    // A negative step is the two's complement, so one addition serves both directions.
    uint32_t d = (e.c.eflags_ & DF) ? 0u - sizeof(T) : sizeof(T);
    auto step = [&](int i) {
      if (op->a32)
        e.c.r_[i] += d;
      else
        e.set_reg<uint16_t>(i, static_cast<uint16_t>(e.c.r_[i] + d));
    };
    // Both offsets are taken before a register moves.
    uint32_t si = e.c.r_[SIr] & op->amask, di = e.c.r_[DIr] & op->amask;
    if constexpr (Code == 0xAC) {
      setr<T>(e, AXr * 4, e.rmem<T>((uint32_t{e.c.seg_[op->s]} << 4) + si));
      step(SIr);
      GO(e, op);
    } else if constexpr (Code == 0xAA) {
      e.wmem<T>((uint32_t{e.c.seg_[ES]} << 4) + di, getr<T>(e, AXr * 4));
      step(DIr);
    } else {
      e.wmem<T>((uint32_t{e.c.seg_[ES]} << 4) + di,
                e.rmem<T>((uint32_t{e.c.seg_[op->s]} << 4) + si));
      step(SIr), step(DIr);
    }
    GO_STORED(e, op);
  }

  // ---------------------------------------------------------------- no flags
  // The forms of instructions whose flags a later one of the block sets before any
  // reads them: the result alone.
  template <int A, class T>
  static T result(Exec& e, T a, T b) {
    if constexpr (A == 0) return static_cast<T>(a + b);
    if constexpr (A == 1) return static_cast<T>(a | b);
    // ADC and SBB still need the carry that comes in, even when nobody wants the one that goes
    // out; the decoder lists it as read.
    if constexpr (A == 2) return static_cast<T>(a + b + e.cf_now());
    if constexpr (A == 3) return static_cast<T>(a - b - e.cf_now());
    if constexpr (A == 4) return static_cast<T>(a & b);
    if constexpr (A == 6) return static_cast<T>(a ^ b);
    return static_cast<T>(a - b);
  }
  template <class T, bool, int A>
  static void alu_rm_r_nf(Exec& e, const Op* op) {
    // Register targets only. A store to memory may leave the block, where all the flags can be
    // seen, so it keeps the full form.
    setr<T>(e, op->x, result<A, T>(e, getr<T>(e, op->x), getr<T>(e, op->rr)));
    GO(e, op);
  }
  template <class T, bool M, int A>
  static void alu_r_rm_nf(Exec& e, const Op* op) {
    uint32_t lin = 0;
    setr<T>(e, op->rr, result<A, T>(e, getr<T>(e, op->rr), get_rm<T, M>(e, op, lin)));
    GO(e, op);
  }
  template <class T, bool, int A>
  static void alu_rm_i_nf(Exec& e, const Op* op) {
    setr<T>(e, op->x, result<A, T>(e, getr<T>(e, op->x), static_cast<T>(op->imm)));
    GO(e, op);
  }
  template <class T, bool, int Inc>
  static void incdec_nf(Exec& e, const Op* op) {
    T v = getr<T>(e, op->x);
    setr<T>(e, op->x, static_cast<T>(Inc ? v + 1 : v - 1));
    GO(e, op);
  }
  // ROL, ROR, SHL, SHR, SAR by a count that is not 0.
  template <class T, bool, int>
  static void shift_nf(Exec& e, const Op* op) {
    constexpr unsigned bits = bits_of<T>();
    // The decoder sends no zero counts and no RCL or RCR here. Rotates use the count modulo the
    // width.
    unsigned n = op->imm & 31;
    T v = getr<T>(e, op->x), r;
    switch (op->r) {
      case 0:
        n %= bits;
        r = n ? static_cast<T>(v << n | v >> (bits - n)) : v;
        break;
      case 1:
        n %= bits;
        r = n ? static_cast<T>(v >> n | v << (bits - n)) : v;
        break;
      case 5:
        r = n >= bits ? 0 : static_cast<T>(v >> n);
        break;
      case 7:
        // Shifting by the width less one already leaves nothing but sign bits: 80h as a byte by 9
        // becomes 80h >> 7, FFh.
        r = static_cast<T>(sx<T>(v) >> std::min(n, bits - 1));
        break;
      default:
        r = n >= bits ? 0 : static_cast<T>(v << n);
        break;
    }
    setr<T>(e, op->x, r);
    GO(e, op);
  }
  // A compare or test whose flags nothing reads: nothing.
  template <class T, bool, int>
  static void none(Exec& e, const Op* op) {
    GO(e, op);
  }
};

#undef GO
#undef GO_STORED

// The handler for an operand size (1, 2, 4) and form (memory or register).
#define SIZED(F, size, m, k)                                                        \
  ((size) == 1   ? ((m) ? &Ops::F<uint8_t, true, k> : &Ops::F<uint8_t, false, k>)   \
   : (size) == 2 ? ((m) ? &Ops::F<uint16_t, true, k> : &Ops::F<uint16_t, false, k>) \
                 : ((m) ? &Ops::F<uint32_t, true, k> : &Ops::F<uint32_t, false, k>))
// Turns an ALU number known while decoding into the template constant, so that each operation gets
// a handler of its own. The eight cases are spelled out because a template argument cannot be a
// variable.
#define BY_ALU(F, a, size, m)        \
  [&]() -> OpFn {                    \
    switch (a) {                     \
      case 0:                        \
        return SIZED(F, size, m, 0); \
      case 1:                        \
        return SIZED(F, size, m, 1); \
      case 2:                        \
        return SIZED(F, size, m, 2); \
      case 3:                        \
        return SIZED(F, size, m, 3); \
      case 4:                        \
        return SIZED(F, size, m, 4); \
      case 5:                        \
        return SIZED(F, size, m, 5); \
      case 6:                        \
        return SIZED(F, size, m, 6); \
      default:                       \
        return SIZED(F, size, m, 7); \
    }                                \
  }()

// Reads a block's instructions from CS:IP on, until a jump, an instruction the
// interpreter keeps, or the block's length.
struct Decoder {
  // run() looks at stop requests and the clock between blocks, so the cap also limits how long one
  // straight run can hold it up.
  static constexpr int longest = 64;
  // What an instruction does with the arithmetic flags, for the pass over the block that
  // leaves out the flags nothing reads: those it reads and sets, whether the block may
  // end before it or after it (a fault; a store, which may change the code that
  // follows), and its form without flags.
  struct Effect {
    // The defaults are the cautious ones: all flags read, none surely written, and the block may
    // end afterwards. An instruction that says nothing about itself keeps the flags of all those
    // before it.
    uint32_t reads = arith, writes = 0;
    bool exit_before = false, exit_after = true;
    OpFn nf = nullptr;
  };
  Effect fx;
  // A store counts as a possible end of the block, which is what `exit_after` records.
  void effect(uint32_t reads, uint32_t writes, bool store, OpFn nf = nullptr) {
    fx = {reads, writes, false, store, nf};
  }

  const uint8_t* m;
  uint32_t csb;
  uint16_t ip;
  bool o32 = false, a32 = false;
  int seg = -1;
  uint8_t rep = 0;

  // A 16-bit `ip` wraps at the end of the segment by itself, as the program's fetches do.
  uint8_t f8() {
    uint8_t v = m[(csb + ip) & wrap];
    ip = static_cast<uint16_t>(ip + 1);
    return v;
  }
  uint16_t f16() {
    uint16_t lo = f8();
    return static_cast<uint16_t>(lo | f8() << 8);
  }
  uint32_t f32() {
    uint32_t lo = f16();
    return lo | uint32_t{f16()} << 16;
  }
  uint32_t fsize(int size) { return size == 1 ? f8() : size == 2 ? f16() : f32(); }
  int word() const { return o32 ? 4 : 2; }
  // Byte register 4, AH, is (4 & 3) * 4 + 1 = 1, and 7, BH, is 13. Wider registers start at four
  // times their number.
  static uint8_t at(int i, int size) {
    return static_cast<uint8_t>(size == 1 ? (i & 3) * 4 + (i >> 2) : i * 4);
  }

  // The ModRM and what follows it, for an operand of `size` bytes; false for a
  // register form (the reg field and the register in r, rr, rmi and x either way).
  bool modrm(Op& op, int size) {
    uint8_t b = f8();
    int mod = b >> 6, rm = b & 7;
    op.r = static_cast<uint8_t>((b >> 3) & 7);
    // The reg field is placed as an operand of the same size; where the two sizes differ, the
    // caller has to set rr again.
    op.rr = at(op.r, size);
    op.rmi = static_cast<uint8_t>(rm);
    op.x = at(rm, size);
    if (mod == 3) return false;
    int s = DS;
    uint8_t b1 = 8, b2 = 8, scale = 0;
    uint32_t disp = 0;
    if (!a32) {
      // The eight 16-bit address forms by r/m number, with 8 where there is no second register.
      static const uint8_t base[8] = {BXr, BXr, BPr, BPr, SIr, DIr, BPr, BXr};
      static const uint8_t index[8] = {SIr, DIr, SIr, DIr, 8, 8, 8, 8};
      b1 = base[rm], b2 = index[rm];
      if (rm == 4) b1 = SIr;
      if (rm == 5) b1 = DIr;
      if (rm == 2 || rm == 3 || rm == 6) s = SS;
      // The plain address form has no base, so the displacement is the whole offset and DS the
      // segment.
      if (mod == 0 && rm == 6) b1 = 8, s = DS, disp = f16();
      if (mod == 1) disp = static_cast<uint32_t>(static_cast<int8_t>(f8()));
      if (mod == 2) disp = f16();
      op.amask = 0xFFFF;
    } else {
      if (rm == 4) {
        uint8_t sib = f8();
        int sc = sib >> 6, idx = (sib >> 3) & 7, bs = sib & 7;
        if (bs == 5 && mod == 0) {
          disp = f32();
        } else {
          b1 = static_cast<uint8_t>(bs);
          if (bs == SPr || bs == BPr) s = SS;
        }
        // Index number 4 means none: b2 stays at 8 and adds 0.
        if (idx != 4) b2 = static_cast<uint8_t>(idx), scale = static_cast<uint8_t>(sc);
      } else if (rm == 5 && mod == 0) {
        disp = f32();
      } else {
        b1 = static_cast<uint8_t>(rm);
        if (rm == BPr) s = SS;
      }
      if (mod == 1) disp += static_cast<uint32_t>(static_cast<int8_t>(f8()));
      if (mod == 2) disp += f32();
      op.amask = 0xFFFFFFFFu;
    }
    if (seg >= 0) s = seg;
    op.b1 = b1, op.b2 = b2, op.scale = scale, op.s = static_cast<uint8_t>(s), op.disp = disp;
    return true;
  }

  // One instruction into `op`: false when the interpreter is to run it (and the block
  // ends with it); `ends` when the instruction leaves the block.
  bool decode(Op& op, bool& ends) {
    o32 = a32 = false, seg = -1, rep = 0;
    uint8_t b;
    for (int prefixes = 0;; ++prefixes) {
      // After 14 prefixes the instruction is left to the interpreter, which sets no such limit.
      if (prefixes == 14) return false;
      b = f8();
      switch (b) {
        case 0x26:
          seg = ES;
          continue;
        case 0x2E:
          seg = CS;
          continue;
        case 0x36:
          seg = SS;
          continue;
        case 0x3E:
          seg = DS;
          continue;
        case 0x64:
          seg = FS;
          continue;
        case 0x65:
          seg = GS;
          continue;
        case 0x66:
          o32 = true;
          continue;
        case 0x67:
          a32 = true;
          continue;
        case 0xF0:
          continue;
        case 0xF2:
        case 0xF3:
          rep = b;
          continue;
        default:
          break;
      }
      break;
    }
    op.o32 = o32, op.a32 = a32, op.seg = static_cast<int8_t>(seg), op.rep = rep;
    op.amask = a32 ? 0xFFFFFFFFu : 0xFFFF;
    int w = word();
    // Set back for each instruction, so a case below that does not call effect() gets the cautious
    // values and not its predecessor's.
    fx = Effect{};
    if (b < 0x40 && (b & 7) < 6) {  // the ALU forms
      int a = b >> 3, size = (b & 1) ? w : 1;
      // ADC and SBB are the two that depend on an earlier flag.
      uint32_t in = a == 2 || a == 3 ? CF : 0;
      switch (b & 7) {
        case 0:
        case 1: {
          bool mem = modrm(op, size);
          // The flagless form is offered for register targets. CMP changes nothing but flags, so
          // it can become `none` even with a memory operand: a read has no side effect here.
          op.fn = BY_ALU(alu_rm_r, a, size, mem);
          if (mem)
            effect(in, arith, a != 7, a == 7 ? SIZED(none, size, true, 0) : nullptr);
          else
            effect(in, arith, false,
                   a == 7 ? SIZED(none, size, false, 0) : BY_ALU(alu_rm_r_nf, a, size, false));
          return true;
        }
        case 2:
        case 3: {
          bool mem = modrm(op, size);
          op.fn = BY_ALU(alu_r_rm, a, size, mem);
          effect(in, arith, false,
                 a == 7 ? SIZED(none, size, mem, 0) : BY_ALU(alu_r_rm_nf, a, size, mem));
          return true;
        }
        default:
          // The accumulator forms reuse the handlers for a register operand, with AL, AX or EAX as
          // that register.
          op.x = at(AXr, size);
          op.imm = fsize(size);
          op.fn = BY_ALU(alu_rm_i, a, size, false);
          effect(in, arith, false,
                 a == 7 ? SIZED(none, size, false, 0) : BY_ALU(alu_rm_i_nf, a, size, false));
          return true;
      }
    }
    switch (b) {
      case 0x06:
      case 0x0E:
      case 0x16:
      case 0x1E:
        op.r = static_cast<uint8_t>(b >> 3);
        op.fn = SIZED(push_seg, w, false, 0);
        effect(0, 0, true);
        return true;
      case 0x07:
      case 0x1F:
        // POP SS is not in this list and falls through to the interpreter, which holds off the
        // trap for the instruction after it.
        op.r = static_cast<uint8_t>(b >> 3);
        op.fn = SIZED(pop_seg, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0x0F:
        return two_byte(op);
      case 0x68:
        op.imm = fsize(w);
        op.fn = SIZED(push_i, w, false, 0);
        effect(0, 0, true);
        return true;
      case 0x6A:
        op.imm = static_cast<uint32_t>(static_cast<int8_t>(f8()));
        op.fn = SIZED(push_i, w, false, 0);
        effect(0, 0, true);
        return true;
      case 0x69:
      case 0x6B: {
        bool mem = modrm(op, w);
        // Read after modrm(), as the bytes stand after the displacement, and sign-extended to 32
        // bits whatever the operand size.
        op.imm = b == 0x6B ? static_cast<uint32_t>(static_cast<int8_t>(f8()))
                 : o32     ? f32()
                           : static_cast<uint32_t>(static_cast<int16_t>(f16()));
        op.fn = SIZED(imul3, w, mem, 0);
        effect(0, arith, false);
        return true;
      }
      case 0x80:
      case 0x81:
      case 0x82:
      case 0x83: {
        int size = b == 0x81 || b == 0x83 ? w : 1;
        bool mem = modrm(op, size);
        if (b == 0x83)
          op.imm = static_cast<uint32_t>(static_cast<int8_t>(f8()));
        else
          op.imm = fsize(size);
        op.fn = BY_ALU(alu_rm_i, op.r, size, mem);
        uint32_t in = op.r == 2 || op.r == 3 ? CF : 0;
        if (mem)
          effect(in, arith, op.r != 7, op.r == 7 ? SIZED(none, size, true, 0) : nullptr);
        else
          effect(in, arith, false,
                 op.r == 7 ? SIZED(none, size, false, 0) : BY_ALU(alu_rm_i_nf, op.r, size, false));
        return true;
      }
      case 0x84:
      case 0x85: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        op.fn = SIZED(test_rm_r, size, mem, 0);
        effect(0, arith, false, SIZED(none, size, mem, 0));
        return true;
      }
      case 0x86:
      case 0x87: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        op.fn = SIZED(xchg, size, mem, 0);
        effect(0, 0, mem);
        return true;
      }
      case 0x88:
      case 0x89: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        op.fn = SIZED(mov_rm_r, size, mem, 0);
        effect(0, 0, mem);
        return true;
      }
      case 0x8A:
      case 0x8B: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        op.fn = SIZED(mov_r_rm, size, mem, 0);
        effect(0, 0, false);
        return true;
      }
      case 0x8C: {
        bool mem = modrm(op, w);
        // Refusing it lets the interpreter raise the invalid opcode, with IP where its handler
        // expects it.
        if (op.r > 5) return false;
        op.fn = SIZED(mov_rm_sreg, w, mem, 0);
        effect(0, 0, mem);
        return true;
      }
      case 0x8D: {
        if (!modrm(op, w)) return false;
        op.fn = SIZED(lea, w, false, 0);
        effect(0, 0, false);
        return true;
      }
      case 0x8E: {
        bool mem = modrm(op, 2);
        // A load of SS goes to the interpreter for the same reason as POP SS; the invalid forms go
        // there to be reported.
        if (op.r > 5 || op.r == CS || op.r == SS) return false;
        op.fn = SIZED(mov_sreg_rm, 2, mem, 0);
        effect(0, 0, false);
        return true;
      }
      case 0x90:
        if (rep) return false;  // PAUSE
        op.fn = &Ops::flag_op<0x90>;
        effect(0, 0, false);
        return true;
      case 0x91:
      case 0x92:
      case 0x93:
      case 0x94:
      case 0x95:
      case 0x96:
      case 0x97:
        // Exchange with the accumulator becomes the general form, with the other register as the
        // r/m operand.
        op.x = at(b & 7, w), op.rr = at(AXr, w);
        op.fn = SIZED(xchg, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0x98:
        op.fn = SIZED(cbw, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0x99:
        op.fn = SIZED(cwd, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0x9C:
        op.fn = SIZED(pushf, w, false, 0);
        effect(arith, 0, true);
        return true;
      case 0x9E:
        op.fn = &Ops::flag_op<0x9E>;
        effect(0, SF | ZF | AF | PF | CF, false);
        return true;
      case 0x9F:
        op.fn = &Ops::flag_op<0x9F>;
        effect(arith, 0, false);
        return true;
      case 0xA0:
      case 0xA1:
      case 0xA2:
      case 0xA3: {
        int size = (b & 1) ? w : 1;
        op.disp = a32 ? f32() : f16();
        // With no registers in the address, off_of yields the displacement alone and the ordinary
        // moves can be used.
        op.b1 = op.b2 = 8;
        op.s = static_cast<uint8_t>(seg >= 0 ? seg : DS);
        op.rr = at(AXr, size);
        op.fn = b < 0xA2 ? SIZED(mov_r_rm, size, true, 0) : SIZED(mov_rm_r, size, true, 0);
        effect(0, 0, b >= 0xA2);
        return true;
      }
      case 0xA4:
      case 0xA5:
      case 0xAA:
      case 0xAB:
      case 0xAC:
      case 0xAD:
        // Without a repeat the short handlers do; with one, the second switch picks those that
        // call the interpreter's helper. Compares and scans take that way in either case.
        if (!rep) {
          op.s = static_cast<uint8_t>(seg >= 0 ? seg : DS);
          int size = (b & 1) ? w : 1;
          if (b <= 0xA5)
            op.fn = SIZED(string1, size, false, 0xA4);
          else if (b <= 0xAB)
            op.fn = SIZED(string1, size, false, 0xAA);
          else
            op.fn = SIZED(string1, size, false, 0xAC);
          effect(0, 0, b < 0xAC);
          return true;
        }
        break;
      default:
        break;
    }
    switch (b) {
      case 0xA4:
        op.fn = &Ops::string<uint8_t, false, 0xA4>;
        return true;
      case 0xA6:
        op.fn = &Ops::string<uint8_t, false, 0xA6>;
        return true;
      case 0xAA:
        op.fn = &Ops::string<uint8_t, false, 0xAA>;
        return true;
      case 0xAC:
        op.fn = &Ops::string<uint8_t, false, 0xAC>;
        return true;
      case 0xAE:
        op.fn = &Ops::string<uint8_t, false, 0xAE>;
        return true;
      case 0xA5:
        op.fn = o32 ? &Ops::string<uint32_t, false, 0xA5> : &Ops::string<uint16_t, false, 0xA5>;
        return true;
      case 0xA7:
        op.fn = o32 ? &Ops::string<uint32_t, false, 0xA7> : &Ops::string<uint16_t, false, 0xA7>;
        return true;
      case 0xAB:
        op.fn = o32 ? &Ops::string<uint32_t, false, 0xAB> : &Ops::string<uint16_t, false, 0xAB>;
        return true;
      case 0xAD:
        op.fn = o32 ? &Ops::string<uint32_t, false, 0xAD> : &Ops::string<uint16_t, false, 0xAD>;
        return true;
      case 0xAF:
        op.fn = o32 ? &Ops::string<uint32_t, false, 0xAF> : &Ops::string<uint16_t, false, 0xAF>;
        return true;
      case 0xA8:
      case 0xA9: {
        int size = (b & 1) ? w : 1;
        op.x = at(AXr, size);
        op.imm = fsize(size);
        op.fn = SIZED(test_rm_i, size, false, 0);
        effect(0, arith, false, SIZED(none, size, false, 0));
        return true;
      }
      case 0xC0:
      case 0xC1:
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        if (b <= 0xC1)
          op.imm = f8();
        else if (b <= 0xD1)
          op.imm = 1;
        else
          op.cc = 1;
        // What is claimed as written must be certain, or a flag still needed would be left out: a
        // rotate sets only CF and OF, a count of 0 sets none, and RCL and RCR read CF besides.
        op.fn = SIZED(shift, size, mem, 0);
        if (op.cc)  // by CL, which may be 0: the flags may stay; RCL and RCR read CF
          effect(op.r == 2 || op.r == 3 ? CF : 0, 0, mem);
        else if ((op.imm & 31) == 0)
          effect(0, 0, mem);
        else if (op.r == 2 || op.r == 3)
          effect(CF, CF | OF, mem);
        else
          effect(0, op.r < 2 ? CF | OF : arith, mem,
                 mem ? nullptr : SIZED(shift_nf, size, false, 0));
        return true;
      }
      case 0xC2:
      case 0xC3:
        op.imm = b == 0xC2 ? f16() : 0;
        op.fn = SIZED(ret, w, false, 0);
        ends = true;
        return true;
      case 0xC6:
      case 0xC7: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        op.imm = fsize(size);
        op.fn = SIZED(mov_rm_i, size, mem, 0);
        effect(0, 0, mem);
        return true;
      }
      case 0xC9:
        op.fn = SIZED(leave, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0xD7:
        op.s = static_cast<uint8_t>(seg >= 0 ? seg : DS);
        op.fn = &Ops::xlat<uint8_t, false, 0>;
        effect(0, 0, false);
        return true;
      case 0xE0:
      case 0xE1:
      case 0xE2:
      case 0xE3: {
        int8_t d = static_cast<int8_t>(f8());
        // Relative to the byte after the instruction, where `ip` now stands, and wrapped to 16
        // bits.
        op.imm = static_cast<uint16_t>(ip + d);
        static const OpFn loops[2][4] = {
            {&Ops::loop<0, false>, &Ops::loop<1, false>, &Ops::loop<2, false>,
             &Ops::loop<3, false>},
            {&Ops::loop<0, true>, &Ops::loop<1, true>, &Ops::loop<2, true>, &Ops::loop<3, true>}};
        op.fn = loops[a32][b & 3];
        ends = true;
        return true;
      }
      case 0xE8:
      case 0xE9:
      case 0xEB: {
        uint32_t d = b == 0xEB ? static_cast<uint32_t>(static_cast<int8_t>(f8())) : fsize(w);
        op.imm = static_cast<uint16_t>(ip + d);
        op.fn = b == 0xE8 ? SIZED(call, w, false, 0) : &Ops::jmp;
        ends = true;
        return true;
      }
      case 0xF5:
        op.fn = &Ops::flag_op<0xF5>;
        effect(CF, CF, false);
        return true;
      case 0xF6:
      case 0xF7: {
        int size = (b & 1) ? w : 1;
        bool mem = modrm(op, size);
        if (op.r < 2) {
          op.imm = fsize(size);
          op.fn = SIZED(test_rm_i, size, mem, 0);
          effect(0, arith, false, SIZED(none, size, mem, 0));
        } else {
          // A divide error hands the flags to a handler in the middle of the block, so those set
          // before it must be real.
          op.fn = SIZED(group3, size, mem, 0);
          fx.exit_before = true;
        }
        return true;
      }
      case 0xF8:
        op.fn = &Ops::flag_op<0xF8>;
        effect(0, CF, false);
        return true;
      case 0xF9:
        op.fn = &Ops::flag_op<0xF9>;
        effect(0, CF, false);
        return true;
      case 0xFA:
        op.fn = &Ops::flag_op<0xFA>;
        effect(0, 0, false);
        return true;
      case 0xFB:
        op.fn = &Ops::flag_op<0xFB>;
        effect(0, 0, false);
        return true;
      case 0xFC:
        op.fn = &Ops::flag_op<0xFC>;
        effect(0, 0, false);
        return true;
      case 0xFD:
        op.fn = &Ops::flag_op<0xFD>;
        effect(0, 0, false);
        return true;
      case 0xFE:
      case 0xFF: {
        int size = b == 0xFF ? w : 1;
        bool mem = modrm(op, size);
        switch (op.r) {
          case 0:
          case 1:
            op.fn = mem ? SIZED(incdec, size, true, 1) : SIZED(incdec, size, false, 1);
            if (op.r == 1)
              op.fn = mem ? SIZED(incdec, size, true, 0) : SIZED(incdec, size, false, 0);
            // CF is not among the flags written. The flagless form leaves a pending operation
            // alone, so a carry that is still to be read survives.
            effect(0, arith & ~CF, mem,
                   mem         ? nullptr
                   : op.r == 0 ? SIZED(incdec_nf, size, false, 1)
                               : SIZED(incdec_nf, size, false, 0));
            return true;
          case 2:
            if (b == 0xFE) return false;
            // The near call. Far calls and jumps, numbers 3 and 5, take the default and go to the
            // interpreter.
            op.fn = SIZED(call_rm, size, mem, 0);
            ends = true;
            return true;
          case 4:
            if (b == 0xFE) return false;
            op.fn = SIZED(jmp_rm, size, mem, 0);
            ends = true;
            return true;
          case 6:
            if (b == 0xFE) return false;
            op.fn = SIZED(push_rm, size, mem, 0);
            effect(0, 0, true);
            return true;
          default:
            return false;
        }
      }
      default:
        break;
    }
    if (b >= 0x40 && b <= 0x4F) {
      op.x = at(b & 7, w);
      op.fn = b < 0x48 ? SIZED(incdec, w, false, 1) : SIZED(incdec, w, false, 0);
      effect(0, arith & ~CF, false,
             b < 0x48 ? SIZED(incdec_nf, w, false, 1) : SIZED(incdec_nf, w, false, 0));
      return true;
    }
    if (b >= 0x50 && b <= 0x57) {
      op.rr = at(b & 7, w);
      op.fn = SIZED(push_r, w, false, 0);
      effect(0, 0, true);
      return true;
    }
    if (b >= 0x58 && b <= 0x5F) {
      op.rr = at(b & 7, w);
      op.fn = SIZED(pop_r, w, false, 0);
      effect(0, 0, false);
      return true;
    }
    if (b >= 0x70 && b <= 0x7F) {
      int8_t d = static_cast<int8_t>(f8());
      // The target is fixed now, so the handler only has to test its condition.
      op.imm = static_cast<uint16_t>(ip + d);
      op.fn = jcc_fn(b & 15);
      // A taken jump leaves the block, and the code it reaches may look at any flag.
      fx.exit_before = true;
      return true;
    }
    if (b >= 0xB0 && b <= 0xBF) {
      int size = b >= 0xB8 ? w : 1;
      op.x = at(b & 7, size);
      op.imm = fsize(size);
      op.fn = SIZED(mov_rm_i, size, false, 0);
      effect(0, 0, false);
      return true;
    }
    // Ports, interrupts, far transfers, the 387, HLT and unknown opcodes end up here and are run
    // by the interpreter.
    return false;
  }

  static OpFn jcc_fn(int cc) {
    static const OpFn all[16] = {&Ops::jcc<0>,  &Ops::jcc<1>,  &Ops::jcc<2>,  &Ops::jcc<3>,
                                 &Ops::jcc<4>,  &Ops::jcc<5>,  &Ops::jcc<6>,  &Ops::jcc<7>,
                                 &Ops::jcc<8>,  &Ops::jcc<9>,  &Ops::jcc<10>, &Ops::jcc<11>,
                                 &Ops::jcc<12>, &Ops::jcc<13>, &Ops::jcc<14>, &Ops::jcc<15>};
    return all[cc];
  }

  bool two_byte(Op& op) {
    uint8_t b = f8();
    int w = word();
    if (b >= 0x80 && b <= 0x8F) {
      // Both displacement sizes end in the same 16-bit target and use the same handlers as the
      // short jumps.
      uint32_t d = o32 ? f32() : static_cast<uint32_t>(static_cast<int16_t>(f16()));
      op.imm = static_cast<uint16_t>(ip + d);
      op.fn = jcc_fn(b & 15);
      fx.exit_before = true;
      return true;
    }
    if (b >= 0x90 && b <= 0x9F) {
      bool mem = modrm(op, 1);
      op.cc = static_cast<uint8_t>(b & 15);
      op.fn = SIZED(setcc, 1, mem, 0);
      effect(arith, 0, mem);
      return true;
    }
    switch (b) {
      case 0xA0:
      case 0xA8:
        op.r = b == 0xA0 ? FS : GS;
        op.fn = SIZED(push_seg, w, false, 0);
        effect(0, 0, true);
        return true;
      case 0xA1:
      case 0xA9:
        op.r = b == 0xA1 ? FS : GS;
        op.fn = SIZED(pop_seg, w, false, 0);
        effect(0, 0, false);
        return true;
      case 0xAF: {
        bool mem = modrm(op, w);
        // Tells Ops::imul3 to take its second factor from the reg field's register.
        op.cc = 1;
        op.fn = SIZED(imul3, w, mem, 0);
        effect(0, arith, false);
        return true;
      }
      case 0xB6:
      case 0xB7:
      case 0xBE:
      case 0xBF: {
        int from = (b & 1) ? 2 : 1;
        bool mem = modrm(op, from);
        // modrm() placed the reg field by the source's size. As a byte number 4 would be AH, but
        // the target of MOVZX is SP.
        op.rr = at(op.r, w);
        op.cc = static_cast<uint8_t>(w | (b >= 0xBE ? 0x80 : 0));
        op.fn = SIZED(movx, from, mem, 0);
        effect(0, 0, false);
        return true;
      }
      default:
        return false;
    }
  }
};

#undef SIZED
#undef BY_ALU

FastCpu::~FastCpu() {
  // The callback holds a pointer to this object, and the marks belong to the memory object. Both
  // are undone, so later stores neither call a dead CPU nor see code that nobody has decoded.
  memory_.on_code_written(nullptr);
  std::memset(marks_, 0, code_pages);
}

// Three steps, each slower: a small table of recent blocks, the map of all blocks, and decoding.
// The pointer stays valid while the block is in the map, and after a drop until run() empties
// dropped_.
FastCpu::Block* FastCpu::block_at(uint16_t cs, uint16_t ip) {
  uint32_t key = uint32_t{cs} << 16 | ip;
  Recent& slot = recent_[recent_index(key)];
  if (slot.key == key) return slot.block;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) {
    // When the limit is reached everything goes at once. run() calls this between blocks, so none
    // is executing then.
    if (blocks_.size() >= most_blocks) forget_all();
    auto b = std::make_unique<Block>();
    Decoder d;
    d.m = mem_, d.csb = uint32_t{cs} << 4, d.ip = ip;
    b->ops.reserve(16);
    std::vector<Decoder::Effect> effects;
    for (;;) {
      Op op;
      op.ip = d.ip;
      // The address of the first prefix, which is also where the marking of bytes below starts.
      uint16_t first = d.ip;
      bool ends = false;
      bool fast = d.decode(op, ends);
      if (!fast) {
        // Throws away what was filled in before the decoder gave up; the interpreter starts again
        // from `ip`.
        op = Op{};
        op.ip = first;
        op.fn = &Ops::slow;
        d.ip = static_cast<uint16_t>(first + 1);  // its first byte, at least
      }
      op.next = d.ip;
      // Mark the bytes decoded. The interpreter reads an instruction it runs as it
      // finds it, so nothing of its bytes is kept.
      uint16_t last = static_cast<uint16_t>(d.ip - 1);
      // Ends on equality and not on "less than", because an instruction may run from FFFFh on to
      // offset 0.
      for (uint16_t i = first; fast; i = static_cast<uint16_t>(i + 1)) {
        uint32_t lin = (uint32_t{cs} * 16 + i) & wrap;
        code_bytes_[lin >> 6] |= uint64_t{1} << (lin & 63);
        uint32_t page = lin >> code_page_shift;
        auto& list = page_blocks_[page];
        // Bytes of one block follow each other, so looking at the last entry avoids most repeats.
        // A key listed twice does no harm, as drop_page skips keys it no longer finds.
        if (list.empty() || list.back() != key) list.push_back(key);
        marks_[page] = 1;
        if (i == last) break;
      }
      b->ops.push_back(op);
      effects.push_back(fast ? d.fx : Decoder::Effect{});
      ++b->count;
      if (!fast || ends) break;
      // A full block has no jump at its end, so an extra operation sets IP for the instruction
      // that comes next.
      if (b->count == Decoder::longest) {
        Op tail;
        tail.ip = d.ip;
        tail.fn = &Ops::end;
        b->ops.push_back(tail);
        break;
      }
    }
    // From the block's end back: the flags some later instruction reads, or the block's
    // end may show; an instruction none of whose flags are among them runs without.
    uint32_t live = arith;
    for (size_t i = effects.size(); i-- > 0;) {
      const Decoder::Effect& f = effects[i];
      // `after` is what may be looked at once this instruction is done. For ADD, CMP, JZ the jump
      // needs all flags, CMP supplies them all, and so nothing is left that ADD has to set: it
      // gets the flagless form.
      uint32_t after = f.exit_after ? arith : live;
      if (f.nf && !(after & f.writes)) b->ops[i].fn = f.nf;
      // The order counts: an instruction that sets and reads the same flag, such as ADC, still
      // needs the earlier value.
      live = (after & ~f.writes) | f.reads;
      if (f.exit_before) live = arith;
    }
    it = blocks_.emplace(key, std::move(b)).first;
  }
  // The slot is simply overwritten; whatever block was there stays in the map.
  slot.key = key, slot.block = it->second.get();
  return slot.block;
}

// Blocks move to dropped_ and are not freed, since this can be reached from a handler of one of
// them. The new epoch makes links that blocks hold to each other void without a visit to each.
void FastCpu::forget_all() {
  ++epoch_;
  for (auto& [key, b] : blocks_) {
    if (b.get() == running_) code_changed_ = true;
    dropped_.push_back(std::move(b));
  }
  blocks_.clear();
  // The table holds bare pointers, which must not outlive the blocks.
  for (uint32_t i = 0; i < recent_size; ++i) recent_[i] = Recent{};
  for (auto& list : page_blocks_) list.clear();
  std::memset(marks_, 0, code_pages);
  std::memset(code_bytes_.get(), 0, megabyte / 8);
}

void FastCpu::forget_code(uint32_t address, uint32_t count) {
  code_written(address & wrap, count);
}

void FastCpu::code_written(uint32_t address, uint32_t count) {
  address &= wrap;
  // More than the whole memory would only go round again over the same bytes.
  count = std::min(count, megabyte);
  while (count > 0) {
    uint32_t page = address >> code_page_shift;
    // One page at a time: the part handled in this round ends at the page's end or with the range,
    // and the address wraps after the last page.
    uint32_t n = std::min(count, ((page + 1) << code_page_shift) - address);
    if (marks_[page]) {
      // Any of the bytes written decoded?
      bool hit = false;
      // A write that hits no decoded byte leaves the page alone, so a program may keep its
      // variables beside its code.
      for (uint32_t i = address; i < address + n && !hit; ++i)
        hit = (code_bytes_[i >> 6] >> (i & 63)) & 1;
      if (hit) drop_page(page);
    }
    address = (address + n) & wrap, count -= n;
  }
}

// Drops every block listed for the page, not just those the write hit, so the page's mark and bits
// can be cleared completely afterwards.
void FastCpu::drop_page(uint32_t page) {
  for (uint32_t key : page_blocks_[page]) {
    auto it = blocks_.find(key);
    // The block may already be gone through another page it also covered; its key stays in this
    // list until the page is dropped.
    if (it == blocks_.end()) continue;
    Block* b = it->second.get();
    // Tells the store handler now running to leave after its instruction.
    if (b == running_) code_changed_ = true;
    ++epoch_;
    Recent& slot = recent_[recent_index(key)];
    // Another block may have taken the slot since, and that one stays.
    if (slot.block == b) slot = Recent{};
    dropped_.push_back(std::move(it->second));
    blocks_.erase(it);
  }
  page_blocks_[page].clear();
  marks_[page] = 0;
  // A page starts on a whole 64-bit word of the bit map, so its part can be cleared word by word.
  uint32_t first = page << code_page_shift;
  for (uint32_t i = 0; i < (1u << code_page_shift) / 64; ++i) code_bytes_[first / 64 + i] = 0;
}

Cpu::Stop FastCpu::run(uint64_t microseconds) {
  using clock = std::chrono::steady_clock;
  fault_.clear();
  // Cleared on entry, so a stop() from before this call has no effect.
  stop_ = false;
  // 0 gives an end that never comes; the run then ends by a handler, HLT or a fault.
  auto end = microseconds ? clock::now() + std::chrono::microseconds(microseconds)
                          : clock::time_point::max();
  Exec e(*this);
  Block* last = nullptr;  // the block that ran last
  for (;;) {
    // The clock is looked at every few thousand instructions; with the trap flag on,
    // INT 1 comes after each one, which the interpreter runs one at a time.
    for (int done = 0; done < 4096;) {
      // Noted before the instruction runs: a POPF that turns TF on is not trapped itself, the one
      // after it is.
      bool trap = eflags_ & TF;
      e.out = Exec::Out::next;
      e.delivered = false;
      if (trap) {
        // block() returns the budget left, so 1 less that value is what ran.
        done += 1 - e.block(1);
        last = nullptr;
      } else {
        uint32_t key = uint32_t{seg_[CS]} << 16 | static_cast<uint16_t>(ip_);
        Block* b;
        // The quick way: most blocks go on to one of the same two, and an equal epoch proves that
        // both pointers are still good.
        if (last && last->epoch == epoch_ && last->link_key[0] == key) {
          b = last->link[0];
        } else if (last && last->epoch == epoch_ && last->link_key[1] == key) {
          b = last->link[1];
        } else {
          b = block_at(seg_[CS], static_cast<uint16_t>(ip_));
          if (last) {
            // The links date from before a drop and may point to freed blocks, so they are voided
            // before a new one is entered.
            if (last->epoch != epoch_) {
              last->epoch = epoch_;
              last->link_key[1] = 0xFFFFFFFFu;
              last->next_link = 0;
            }
            last->link_key[last->next_link] = key;
            last->link[last->next_link] = b;
            last->next_link ^= 1;
          }
        }
        // Lets the dropping code recognise the block being executed. The mark left by writes
        // between blocks is cleared next, as this block was looked up after them.
        running_ = b;
        code_changed_ = false;
        b->ops[0].fn(e, b->ops.data());
        running_ = nullptr;
        // The full count is added even if the block was left early; it only paces the look at the
        // clock.
        done += b->count;
        last = b;
        if (!dropped_.empty()) {
          // Now that no handler is on the stack the dropped blocks can be freed. `last` may be one
          // of them, so it is forgotten too.
          dropped_.clear();
          last = nullptr;
        }
      }
      if (e.out != Exec::Out::next) {
        if (e.out == Exec::Out::stop) return Stop::slice_over;
        if (e.out == Exec::Out::halt) return Stop::halted;
        // An opcode this CPU does not know: the handler ends the program.
        Registers r = registers();
        if (invalid_) invalid_(r);
        fault_ = "invalid instruction";
        return Stop::fault;
      }
      // TF must still be set afterwards, so an instruction that clears it is not trapped. One that
      // called the interrupt handler is passed over as well.
      if (trap && (eflags_ & TF) && !e.delivered) {
        e.interrupt(1);
        if (e.out == Exec::Out::stop) return Stop::slice_over;
      }
      // Catches a stop() that did not set `out`, before another block is started.
      if (stop_) return Stop::slice_over;
    }
    if (clock::now() >= end) return Stop::slice_over;
  }
}

}  // namespace realmode
