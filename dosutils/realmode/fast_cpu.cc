#include "fast_cpu.h"

#include <cstring>

namespace realmode {

namespace {

constexpr uint32_t wrap = megabyte - 1;
constexpr uint32_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080, TF = 0x0100,
                   IF = 0x0200, DF = 0x0400, OF = 0x0800;
constexpr uint32_t arith = CF | PF | AF | ZF | SF | OF;
// What POPF may change in real mode (the 386's IOPL and NT, the 486's AC; no CPUID).
constexpr uint32_t popf16 = 0x7FD5, popf32 = 0x47FD5;
enum { ES = 0, CS = 1, SS = 2, DS = 3, FS = 4, GS = 5 };
enum { AXr = 0, CXr = 1, DXr = 2, BXr = 3, SPr = 4, BPr = 5, SIr = 6, DIr = 7 };

constexpr uint32_t mask_of(int bits) {
  return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
constexpr uint32_t sign_of(int bits) {
  return 1u << (bits - 1);
}
inline uint32_t parity_flag(uint32_t v) {
  return __builtin_parity(v & 0xFF) ? 0 : PF;
}
// The flags a result gives: SF, ZF and PF.
inline uint32_t szp(uint32_t res, int bits) {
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
  if constexpr (sizeof(T) == 1) return static_cast<int8_t>(v);
  if constexpr (sizeof(T) == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

}  // namespace

FastCpu::FastCpu(GuestMemory& memory) : mem_(memory.data()) {}

uint32_t FastCpu::flags() {
  if (lazy_ == Lazy::none) return eflags_;
  int bits = lazy_bits_;
  uint32_t m = mask_of(bits), sign = sign_of(bits);
  uint32_t a = lazy_a_ & m, b = lazy_b_ & m, res = lazy_res_ & m;
  uint32_t f = eflags_ & ~arith;
  bool cf = false, of = false;
  switch (lazy_) {
    case Lazy::add:
      cf = res < a;
      of = (a ^ res) & (b ^ res) & sign;
      break;
    case Lazy::adc: {
      bool c = ((res - a - b) & m) != 0;
      cf = c ? res <= a : res < a;
      of = (a ^ res) & (b ^ res) & sign;
      break;
    }
    case Lazy::sub:
      cf = a < b;
      of = (a ^ b) & (a ^ res) & sign;
      break;
    case Lazy::sbb: {
      bool c = ((a - b - res) & m) != 0;
      cf = c ? a <= b : a < b;
      of = (a ^ b) & (a ^ res) & sign;
      break;
    }
    case Lazy::inc:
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
  if (lazy_ != Lazy::logic) f |= (a ^ b ^ res) & AF;
  f |= (cf ? CF : 0) | (of ? OF : 0) | szp(res, bits);
  eflags_ = f;
  lazy_ = Lazy::none;
  return f;
}

void FastCpu::set_flags(uint32_t f) {
  lazy_ = Lazy::none;
  eflags_ = (f & ~0x28u) | 0x2u;
}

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
  auto low = [](uint32_t& reg, uint16_t v) { reg = (reg & 0xFFFF0000u) | v; };
  low(r_[AXr], r.ax), low(r_[CXr], r.cx), low(r_[DXr], r.dx), low(r_[BXr], r.bx);
  low(r_[SPr], r.sp), low(r_[BPr], r.bp), low(r_[SIr], r.si), low(r_[DIr], r.di);
  seg_[ES] = r.es, seg_[CS] = r.cs, seg_[SS] = r.ss, seg_[DS] = r.ds;
  ip_ = r.ip;
  flags();
  set_flags((eflags_ & 0xFFFF0000u) | r.flags);
}

// One run of the interpreter: the state lives in the FastCpu, the decoding of the
// instruction at hand here.
struct Exec {
  FastCpu& c;
  uint8_t* m;
  explicit Exec(FastCpu& cpu) : c(cpu), m(cpu.mem_) {}

  // ------------------------------------------------------------ the instruction at hand
  uint32_t start = 0;  // its IP
  bool o32 = false;    // operand size 32
  bool a32 = false;    // address size 32
  int seg = -1;        // segment override
  uint8_t rep = 0;     // F2 or F3
  enum class Out { next, stop, invalid, halt };
  Out out = Out::next;

  // ------------------------------------------------------------ memory
  uint32_t base(int s) const { return uint32_t{c.seg_[s]} << 4; }
  uint8_t rb(uint32_t lin) const { return m[lin & wrap]; }
  void wb(uint32_t lin, uint8_t v) { m[lin & wrap] = v; }
  uint16_t rw(uint32_t lin) const {
    lin &= wrap;
    if (lin == wrap) return static_cast<uint16_t>(m[wrap] | m[0] << 8);
    uint16_t v;
    std::memcpy(&v, m + lin, 2);
    return v;
  }
  void ww(uint32_t lin, uint16_t v) {
    lin &= wrap;
    if (lin == wrap) {
      m[wrap] = static_cast<uint8_t>(v), m[0] = static_cast<uint8_t>(v >> 8);
      return;
    }
    std::memcpy(m + lin, &v, 2);
  }
  uint32_t rd(uint32_t lin) const { return rw(lin) | uint32_t{rw(lin + 2)} << 16; }
  void wd(uint32_t lin, uint32_t v) {
    lin &= wrap;
    if (lin <= wrap - 3) {
      std::memcpy(m + lin, &v, 4);
      return;
    }
    ww(lin, static_cast<uint16_t>(v)), ww(lin + 2, static_cast<uint16_t>(v >> 16));
  }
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
  uint8_t f8() {
    uint8_t v = rb(base(CS) + c.ip_);
    c.ip_ = (c.ip_ + 1) & 0xFFFF;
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
  uint32_t fop() { return o32 ? f32() : f16(); }

  // ------------------------------------------------------------ registers
  template <class T>
  T reg(int i) const {
    if constexpr (sizeof(T) == 1)
      return static_cast<uint8_t>(i < 4 ? c.r_[i] : c.r_[i - 4] >> 8);
    else
      return static_cast<T>(c.r_[i]);
  }
  template <class T>
  void set_reg(int i, T v) {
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
  uint32_t cf_now() {
    using L = FastCpu::Lazy;
    uint32_t mk = mask_of(c.lazy_bits_);
    switch (c.lazy_) {
      case L::none:
      case L::inc:
      case L::dec:
        return c.eflags_ & CF;
      case L::logic:
        return 0;
      case L::add:
        return (c.lazy_res_ & mk) < (c.lazy_a_ & mk);
      case L::sub:
        return (c.lazy_a_ & mk) < (c.lazy_b_ & mk);
      default:
        return c.flags() & CF;
    }
  }
  bool zf_now() {
    if (c.lazy_ == FastCpu::Lazy::none) return c.eflags_ & ZF;
    return (c.lazy_res_ & mask_of(c.lazy_bits_)) == 0;
  }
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
        v = c.flags() & SF;
        break;
      case 5:
        v = c.flags() & PF;
        break;
      case 6: {
        uint32_t f = c.flags();
        v = !(f & SF) != !(f & OF);
        break;
      }
      default: {
        uint32_t f = c.flags();
        v = (f & ZF) || !(f & SF) != !(f & OF);
        break;
      }
    }
    return (cc & 1) ? !v : v;
  }
  // Sets the flags in `which` to `values`, the others as they stand.
  void put_flags(uint32_t which, uint32_t values) {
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
          if (mod == 0)
            off = f16();
          else
            off = c.r_[BPr], s = SS;
          break;
        default:
          off = c.r_[BXr];
          break;
      }
      if (mod == 1) off += static_cast<uint32_t>(static_cast<int8_t>(f8()));
      if (mod == 2) off += f16();
      off &= 0xFFFF;
    } else {
      if (rm == 4) {
        uint8_t sib = f8();
        int scale = sib >> 6, index = (sib >> 3) & 7, b2 = sib & 7;
        if (b2 == 5 && mod == 0) {
          off = f32();
        } else {
          off = c.r_[b2];
          if (b2 == SPr || b2 == BPr) s = SS;
        }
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
    if (seg >= 0) s = seg;
    return {false, rm_reg, off, s};
  }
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
  // A memory operand 2 or 4 bytes further on.
  uint32_t lin_at(const Rm& x, uint32_t more) const {
    return base(x.s) + ((x.off + more) & (a32 ? 0xFFFFFFFFu : 0xFFFFu));
  }

  // ------------------------------------------------------------ the stack
  uint16_t sp() const { return static_cast<uint16_t>(c.r_[SPr]); }
  void set_sp(uint32_t v) { set_reg<uint16_t>(SPr, static_cast<uint16_t>(v)); }
  void push16(uint16_t v) {
    set_sp(sp() - 2);
    ww(base(SS) + sp(), v);
  }
  void push32(uint32_t v) {
    set_sp(sp() - 4);
    wd(base(SS) + sp(), v);
  }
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
    count &= 31;
    if (count == 0) return a;
    uint32_t f = c.flags();
    uint32_t v = a, res = v;
    bool cf = f & CF, of = f & OF;
    switch (op) {
      case 0: {  // ROL
        unsigned n = count % bits;
        res = n ? ((v << n) | (v >> (bits - n))) & mk : v;
        cf = res & 1;
        of = !(res & sign) != !cf;
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 1: {  // ROR
        unsigned n = count % bits;
        res = n ? ((v >> n) | (v << (bits - n))) & mk : v;
        cf = res & sign;
        of = !(res & sign) != !(res & (sign >> 1));
        c.eflags_ = (f & ~(CF | OF)) | (cf ? CF : 0) | (of ? OF : 0);
        return static_cast<T>(res);
      }
      case 2: {  // RCL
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
        cf = (s >> (count - 1)) & 1;
        res = static_cast<uint32_t>(s >> count) & mk;
        of = false;
        break;
      }
    }
    c.eflags_ = (f & ~arith) | (cf ? CF : 0) | (of ? OF : 0) | szp(res, bits);
    return static_cast<T>(res);
  }
  // SHLD and SHRD: `a` shifted with bits of `b` coming in.
  template <class T>
  T double_shift(bool left, T a, T b, unsigned count) {
    constexpr int bits = bits_of<T>();
    constexpr uint32_t sign = sign_of(bits), mk = mask_of(bits);
    count &= 31;
    if (count == 0) return a;
    uint32_t f = c.flags();
    uint64_t res;
    bool cf;
    if (bits == 16 && count > 16) {
      // Past the operand: the bits of b, then a again, as a 48-bit rotate would give.
      if (left) {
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
      uint64_t w = (uint64_t{a} << bits | b) << count;
      res = (w >> bits) & mk;
      cf = (a >> (bits - count)) & 1;
    } else {
      uint64_t w = uint64_t{b} << bits | a;
      res = (w >> count) & mk;
      cf = (w >> (count - 1)) & 1;
    }
    bool of = !(res & sign) != !(a & sign);
    c.eflags_ =
        (f & ~arith) | (cf ? CF : 0) | (of ? OF : 0) | szp(static_cast<uint32_t>(res), bits);
    return static_cast<T>(res);
  }

  // ------------------------------------------------------------ services
  // INT n: the handler sees CS:IP after the instruction (an exception: at it).
  void interrupt(uint8_t n) {
    Registers r = c.registers();
    if (c.interrupt_) c.interrupt_(n, r);
    c.set_registers(r);
    if (c.stop_) out = Out::stop;
  }
  void fault(uint8_t n) {
    c.ip_ = start;
    interrupt(n);
  }
  void invalid() {
    c.ip_ = start;
    out = Out::invalid;
  }

  // ------------------------------------------------------------ string instructions
  uint32_t index(int i) const { return a32 ? c.r_[i] : c.r_[i] & 0xFFFF; }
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
  template <class T>
  void string_op(uint8_t op) {
    constexpr int size = sizeof(T);
    int src = seg >= 0 ? seg : DS;
    bool repeat = rep != 0;
    if (repeat && count() == 0) return;
    for (;;) {
      switch (op) {
        case 0xA4:
        case 0xA5:
          wmem<T>(base(ES) + index(DIr), rmem<T>(base(src) + index(SIr)));
          step(SIr, size), step(DIr, size);
          break;
        case 0xA6:
        case 0xA7:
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
      if (compares && zf_now() != (rep == 0xF3)) return;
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
        put<T>(x, static_cast<T>(~v));
        return;
      case 3: {
        T res = static_cast<T>(0 - v);
        lazy(L::sub, bits, 0, v, res);
        put<T>(x, res);
        return;
      }
      case 4:
      case 5: {
        uint64_t wide;
        bool over;
        if (rm_reg == 4) {
          wide = uint64_t{reg<T>(AXr)} * v;
          over = (wide >> bits) != 0;
        } else {
          int64_t p = int64_t{sx<T>(reg<T>(AXr))} * sx<T>(v);
          wide = static_cast<uint64_t>(p);
          over = p != sx<T>(static_cast<T>(p));
        }
        if constexpr (sizeof(T) == 1) {
          set_reg<uint16_t>(AXr, static_cast<uint16_t>(wide));
        } else {
          set_reg<T>(AXr, static_cast<T>(wide));
          set_reg<T>(DXr, static_cast<T>(wide >> bits));
        }
        uint32_t f = c.flags() & ~(CF | OF);
        c.eflags_ = (f & ~(SF | ZF | PF | AF)) | szp(static_cast<uint32_t>(wide), bits) |
                    (over ? CF | OF : 0);
        return;
      }
      default: {
        if (v == 0) {
          fault(0);
          return;
        }
        uint64_t dividend = sizeof(T) == 1 ? ax() : (uint64_t{reg<T>(DXr)} << bits | reg<T>(AXr));
        uint64_t q, r;
        if (rm_reg == 6) {
          q = dividend / v, r = dividend % v;
          if (q > mk) {
            fault(0);
            return;
          }
        } else {
          int64_t sd = sizeof(T) == 1   ? static_cast<int16_t>(dividend)
                       : sizeof(T) == 2 ? static_cast<int32_t>(dividend)
                                        : static_cast<int64_t>(dividend);
          int64_t sv = sx<T>(v);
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
    if (!x.is_reg && from_register) {
      int32_t words = bit >> (bits == 16 ? 4 : 5);
      at.off = x.off + static_cast<uint32_t>(words * static_cast<int32_t>(sizeof(T)));
      if (!a32) at.off &= 0xFFFF;
    }
    unsigned b = static_cast<unsigned>(bit) & (bits - 1);
    T v = get<T>(at);
    bool set = (v >> b) & 1;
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
    uint16_t sv = rw(lin_at(x, sizeof(T)));
    set_reg<T>(rm_reg, off);
    c.seg_[s] = sv;
  }

  // The operand-size forms of one instruction.
  template <class T>
  void imul3(const Rm& x, int32_t imm) {
    constexpr int bits = bits_of<T>();
    int64_t p = int64_t{sx<T>(get<T>(x))} * imm;
    bool over = p != sx<T>(static_cast<T>(p));
    set_reg<T>(rm_reg, static_cast<T>(p));
    uint32_t f = c.flags() & ~(CF | OF | SF | ZF | PF | AF);
    c.eflags_ = f | szp(static_cast<uint32_t>(p), bits) | (over ? CF | OF : 0);
  }

  bool two_byte();
  bool fpu(uint8_t op);
  void one();
};

// The ESC instructions of a coprocessor: a PC without one, on which the probes of C
// libraries (FNINIT, FNSTSW, FNSTCW) find none; any other is refused.
bool Exec::fpu(uint8_t op) {
  uint8_t b = rb(base(CS) + c.ip_);
  if (op == 0xDB && b == 0xE3) return f8(), true;                       // FNINIT
  if (op == 0xDB && b == 0xE2) return f8(), true;                       // FNCLEX
  if (op == 0xDF && b == 0xE0) return f8(), true;                       // FNSTSW AX
  if ((op == 0xD9 || op == 0xDD) && b < 0xC0 && ((b >> 3) & 7) == 7) {  // FNSTCW, FNSTSW m
    modrm();
    return true;
  }
  return false;
}

bool Exec::two_byte() {
  uint8_t op = f8();
  if (op >= 0x80 && op <= 0x8F) {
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
    c.r_[op & 7] = __builtin_bswap32(c.r_[op & 7]);
    return true;
  }
  switch (op) {
    case 0x20:
    case 0x22: {
      Rm x = modrm();  // always a register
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
      if ((v & pg) && !(v & pe)) {
        fault(0x0D);
        return true;
      }
      c.cr_[0] = v | 0x10;
      if (!(v & pe)) return true;
      // Protected mode this core does not run; with paging on, the next fetch goes
      // through the page directory at CR3: an entry not present is the page fault the
      // PC meets there.
      uint32_t next = base(CS) + c.ip_;
      uint32_t pde = rd((c.cr_[3] & ~0xFFFu) + (next >> 22) * 4);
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
      put<uint16_t>(x, 0x0010);  // SMSW: real mode, a 387-style coprocessor interface
      return true;
    }
    case 0xA0:
      push_op(c.seg_[FS]);
      return true;
    case 0xA1:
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
      if (v == 0) {
        put_flags(ZF, ZF);
        return true;
      }
      put_flags(ZF, 0);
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

void Exec::one() {
  start = c.ip_;
  o32 = a32 = false;
  seg = -1;
  rep = 0;
  uint8_t op;
  for (;;) {
    op = f8();
    switch (op) {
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
        rep = op;
        continue;
      default:
        break;
    }
    break;
  }
  if (op < 0x40 && (op & 7) < 6) {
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
  using L = FastCpu::Lazy;
  switch (op) {
    case 0x06:
      push_op(c.seg_[ES]);
      return;
    case 0x07:
      c.seg_[ES] = static_cast<uint16_t>(pop_op());
      return;
    case 0x0E:
      push_op(c.seg_[CS]);
      return;
    case 0x16:
      push_op(c.seg_[SS]);
      return;
    case 0x17:
      c.seg_[SS] = static_cast<uint16_t>(pop_op());
      return;
    case 0x1E:
      push_op(c.seg_[DS]);
      return;
    case 0x1F:
      c.seg_[DS] = static_cast<uint16_t>(pop_op());
      return;
    case 0x0F:
      if (!two_byte()) invalid();
      return;
    case 0x27:
    case 0x2F: {  // DAA, DAS
      uint32_t f = c.flags();
      uint8_t al = reg<uint8_t>(AXr), old = al;
      bool old_cf = f & CF, cf = false, af = false;
      if ((al & 0x0F) > 9 || (f & AF)) {
        cf = old_cf || (op == 0x27 ? al > 0xF9 : al < 6);
        al = static_cast<uint8_t>(op == 0x27 ? al + 6 : al - 6);
        af = true;
      }
      if (old > 0x99 || old_cf) {
        al = static_cast<uint8_t>(op == 0x27 ? al + 0x60 : al - 0x60);
        cf = true;
      } else if (op == 0x27) {
        cf = false;
      }
      set_reg<uint8_t>(AXr, al);
      c.eflags_ = (f & ~arith) | (cf ? CF : 0) | (af ? AF : 0) | szp(al, 8);
      return;
    }
    case 0x37:
    case 0x3F: {  // AAA, AAS
      uint32_t f = c.flags();
      uint16_t a = ax();
      bool adjust = (a & 0x0F) > 9 || (f & AF);
      if (adjust) {
        if (op == 0x37)
          a = static_cast<uint16_t>(a + 0x106);
        else
          a = static_cast<uint16_t>(((a - 6) & 0xFF) | (((a >> 8) - 1) & 0xFF) << 8);
      }
      a &= 0xFF0F;
      set_reg<uint16_t>(AXr, a);
      c.eflags_ = (f & ~arith) | (adjust ? CF | AF : 0) | szp(a & 0xFF, 8);
      return;
    }
    case 0x60: {
      uint32_t s = c.r_[SPr];
      for (int i = 0; i < 8; ++i) push_op(i == SPr ? s : c.r_[i]);
      return;
    }
    case 0x61:
      for (int i = 7; i >= 0; --i) {
        uint32_t v = pop_op();
        if (i == SPr) continue;
        if (o32)
          c.r_[i] = v;
        else
          set_reg<uint16_t>(i, static_cast<uint16_t>(v));
      }
      return;
    case 0x62: {  // BOUND
      Rm x = modrm();
      if (x.is_reg) return invalid();
      bool inside;
      if (o32) {
        int32_t v = static_cast<int32_t>(reg<uint32_t>(rm_reg));
        inside =
            v >= static_cast<int32_t>(rd(lin(x))) && v <= static_cast<int32_t>(rd(lin_at(x, 4)));
      } else {
        int16_t v = static_cast<int16_t>(reg<uint16_t>(rm_reg));
        inside =
            v >= static_cast<int16_t>(rw(lin(x))) && v <= static_cast<int16_t>(rw(lin_at(x, 2)));
      }
      if (!inside) fault(5);
      return;
    }
    case 0x68:
      push_op(fop());
      return;
    case 0x6A:
      push_op(static_cast<uint32_t>(static_cast<int8_t>(f8())));
      return;
    case 0x69:
    case 0x6B: {
      Rm x = modrm();
      int32_t imm = op == 0x6B ? static_cast<int8_t>(f8())
                    : o32      ? static_cast<int32_t>(f32())
                               : static_cast<int16_t>(f16());
      if (o32)
        imul3<uint32_t>(x, imm);
      else
        imul3<uint16_t>(x, imm);
      return;
    }
    case 0x6C:
      string_op<uint8_t>(op);
      return;
    case 0x6E:
      string_op<uint8_t>(op);
      return;
    case 0x6D:
    case 0x6F:
      if (o32)
        string_op<uint32_t>(op);
      else
        string_op<uint16_t>(op);
      return;
    case 0x80:
    case 0x82: {
      Rm x = modrm();
      int o = rm_reg;
      uint8_t r = alu<uint8_t>(o, get<uint8_t>(x), f8());
      if (o != 7) put<uint8_t>(x, r);
      return;
    }
    case 0x81:
    case 0x83: {
      Rm x = modrm();
      int o = rm_reg;
      if (o32) {
        uint32_t v = get<uint32_t>(x);
        uint32_t imm = op == 0x83 ? static_cast<uint32_t>(static_cast<int8_t>(f8())) : f32();
        uint32_t r = alu<uint32_t>(o, v, imm);
        if (o != 7) put<uint32_t>(x, r);
      } else {
        uint16_t v = get<uint16_t>(x);
        uint16_t imm = op == 0x83 ? static_cast<uint16_t>(static_cast<int8_t>(f8())) : f16();
        uint16_t r = alu<uint16_t>(o, v, imm);
        if (o != 7) put<uint16_t>(x, r);
      }
      return;
    }
    case 0x84: {
      Rm x = modrm();
      alu<uint8_t>(4, get<uint8_t>(x), reg<uint8_t>(rm_reg));
      return;
    }
    case 0x85: {
      Rm x = modrm();
      if (o32)
        alu<uint32_t>(4, get<uint32_t>(x), reg<uint32_t>(rm_reg));
      else
        alu<uint16_t>(4, get<uint16_t>(x), reg<uint16_t>(rm_reg));
      return;
    }
    case 0x86: {
      Rm x = modrm();
      uint8_t a = get<uint8_t>(x), b = reg<uint8_t>(rm_reg);
      put<uint8_t>(x, b);
      set_reg<uint8_t>(rm_reg, a);
      return;
    }
    case 0x87: {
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
      return;
    }
    case 0x88: {
      Rm x = modrm();
      put<uint8_t>(x, reg<uint8_t>(rm_reg));
      return;
    }
    case 0x89: {
      Rm x = modrm();
      if (o32)
        put<uint32_t>(x, reg<uint32_t>(rm_reg));
      else
        put<uint16_t>(x, reg<uint16_t>(rm_reg));
      return;
    }
    case 0x8A: {
      Rm x = modrm();
      set_reg<uint8_t>(rm_reg, get<uint8_t>(x));
      return;
    }
    case 0x8B: {
      Rm x = modrm();
      if (o32)
        set_reg<uint32_t>(rm_reg, get<uint32_t>(x));
      else
        set_reg<uint16_t>(rm_reg, get<uint16_t>(x));
      return;
    }
    case 0x8C: {
      Rm x = modrm();
      if (rm_reg > 5) return invalid();
      if (x.is_reg && o32)
        set_reg<uint32_t>(x.r, c.seg_[rm_reg]);
      else
        put<uint16_t>(x, c.seg_[rm_reg]);
      return;
    }
    case 0x8D: {
      Rm x = modrm();
      if (x.is_reg) return invalid();
      if (o32)
        set_reg<uint32_t>(rm_reg, x.off);
      else
        set_reg<uint16_t>(rm_reg, static_cast<uint16_t>(x.off));
      return;
    }
    case 0x8E: {
      Rm x = modrm();
      if (rm_reg > 5 || rm_reg == CS) return invalid();
      c.seg_[rm_reg] = get<uint16_t>(x);
      return;
    }
    case 0x8F: {
      // The operand's address is taken with SP after the pop.
      uint32_t v = pop_op();
      Rm x = modrm();
      if (o32)
        put<uint32_t>(x, v);
      else
        put<uint16_t>(x, static_cast<uint16_t>(v));
      return;
    }
    case 0x90:
      return;
    case 0x98:
      if (o32)
        c.r_[AXr] = static_cast<uint32_t>(static_cast<int16_t>(c.r_[AXr]));
      else
        set_reg<uint16_t>(AXr, static_cast<uint16_t>(static_cast<int8_t>(c.r_[AXr])));
      return;
    case 0x99:
      if (o32)
        c.r_[DXr] = (c.r_[AXr] & 0x80000000u) ? 0xFFFFFFFFu : 0;
      else
        set_reg<uint16_t>(DXr, (c.r_[AXr] & 0x8000) ? 0xFFFF : 0);
      return;
    case 0x9A: {
      uint32_t off = fop();
      uint16_t s = f16();
      push_op(c.seg_[CS]);
      push_op(c.ip_);
      c.seg_[CS] = s, c.ip_ = off & 0xFFFF;
      return;
    }
    case 0x9B:  // WAIT: no coprocessor to wait for
      return;
    case 0x9C:
      if (o32)
        push32(c.flags() & 0x00FCFFFF);
      else
        push16(static_cast<uint16_t>(c.flags()));
      return;
    case 0x9D:
      if (o32)
        c.set_flags((c.eflags_ & ~popf32) | (pop32() & popf32));
      else
        c.set_flags((c.eflags_ & ~popf16) | (pop16() & popf16));
      return;
    case 0x9E:
      put_flags(SF | ZF | AF | PF | CF, reg<uint8_t>(4));
      return;
    case 0x9F:
      set_reg<uint8_t>(4, static_cast<uint8_t>((c.flags() & 0xD5) | 0x02));
      return;
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: {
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
      return;
    }
    case 0xA4:
    case 0xA6:
    case 0xAA:
    case 0xAC:
    case 0xAE:
      string_op<uint8_t>(op);
      return;
    case 0xA5:
    case 0xA7:
    case 0xAB:
    case 0xAD:
    case 0xAF:
      if (o32)
        string_op<uint32_t>(op);
      else
        string_op<uint16_t>(op);
      return;
    case 0xA8:
      alu<uint8_t>(4, reg<uint8_t>(AXr), f8());
      return;
    case 0xA9:
      if (o32)
        alu<uint32_t>(4, c.r_[AXr], f32());
      else
        alu<uint16_t>(4, ax(), f16());
      return;
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
      Rm x = modrm();
      int o = rm_reg;
      unsigned n;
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
      return;
    }
    case 0xC2: {
      uint16_t n = f16();
      c.ip_ = pop_op() & 0xFFFF;
      set_sp(sp() + n);
      return;
    }
    case 0xC3:
      c.ip_ = pop_op() & 0xFFFF;
      return;
    case 0xC4:
    case 0xC5:
      if (o32)
        far_load<uint32_t>(op == 0xC4 ? ES : DS);
      else
        far_load<uint16_t>(op == 0xC4 ? ES : DS);
      return;
    case 0xC6: {
      Rm x = modrm();
      put<uint8_t>(x, f8());
      return;
    }
    case 0xC7: {
      Rm x = modrm();
      if (o32)
        put<uint32_t>(x, f32());
      else
        put<uint16_t>(x, f16());
      return;
    }
    case 0xC8: {  // ENTER
      uint16_t size = f16();
      unsigned level = f8() & 31;
      push_op(c.r_[BPr]);
      uint32_t frame = sp();
      if (level > 0) {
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
      set_sp(sp() - size);
      return;
    }
    case 0xC9:
      set_sp(c.r_[BPr]);
      if (o32)
        c.r_[BPr] = pop32();
      else
        set_reg<uint16_t>(BPr, pop16());
      return;
    case 0xCA:
    case 0xCB: {
      uint16_t n = op == 0xCA ? f16() : 0;
      uint32_t ip = pop_op();
      c.seg_[CS] = static_cast<uint16_t>(pop_op());
      c.ip_ = ip & 0xFFFF;
      set_sp(sp() + n);
      return;
    }
    case 0xCC:
      interrupt(3);
      return;
    case 0xCD:
      interrupt(f8());
      return;
    case 0xCE:
      if (c.flags() & OF) interrupt(4);
      return;
    case 0xCF: {
      uint32_t ip = pop_op();
      c.seg_[CS] = static_cast<uint16_t>(pop_op());
      c.ip_ = ip & 0xFFFF;
      if (o32)
        c.set_flags((c.eflags_ & ~popf32) | (pop32() & popf32));
      else
        c.set_flags((c.eflags_ & ~popf16) | (pop16() & popf16));
      return;
    }
    case 0xD4: {  // AAM
      uint8_t n = f8();
      if (n == 0) return fault(0);
      uint8_t al = reg<uint8_t>(AXr);
      uint8_t lo = static_cast<uint8_t>(al % n);
      set_reg<uint16_t>(AXr, static_cast<uint16_t>((al / n) << 8 | lo));
      c.eflags_ = (c.flags() & ~arith) | szp(lo, 8);
      return;
    }
    case 0xD5: {  // AAD
      uint8_t n = f8();
      uint8_t al = static_cast<uint8_t>(reg<uint8_t>(AXr) + reg<uint8_t>(4) * n);
      set_reg<uint16_t>(AXr, al);
      c.eflags_ = (c.flags() & ~arith) | szp(al, 8);
      return;
    }
    case 0xD6:  // SALC
      set_reg<uint8_t>(AXr, cf_now() ? 0xFF : 0);
      return;
    case 0xD7: {
      uint32_t off = (a32 ? c.r_[BXr] : c.r_[BXr] & 0xFFFF) + reg<uint8_t>(AXr);
      if (!a32) off &= 0xFFFF;
      set_reg<uint8_t>(AXr, rb(base(seg >= 0 ? seg : DS) + off));
      return;
    }
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      if (!fpu(op)) invalid();
      return;
    case 0xE0:
    case 0xE1:
    case 0xE2: {
      int8_t d = static_cast<int8_t>(f8());
      uint32_t n = count() - 1;
      set_count(n);
      bool go = n != 0;
      if (op == 0xE0) go = go && !zf_now();
      if (op == 0xE1) go = go && zf_now();
      if (go) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
      return;
    }
    case 0xE3: {
      int8_t d = static_cast<int8_t>(f8());
      if (count() == 0) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
      return;
    }
    case 0xE4:
    case 0xE5:
    case 0xEC:
    case 0xED: {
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
      if (c.stop_) out = Out::stop;
      return;
    }
    case 0xE6:
    case 0xE7:
    case 0xEE:
    case 0xEF: {
      uint16_t port = op < 0xE8 ? f8() : static_cast<uint16_t>(c.r_[DXr]);
      int size = (op & 1) ? (o32 ? 4 : 2) : 1;
      uint32_t all = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
      if (c.port_out_) c.port_out_(port, size, c.r_[AXr] & all);
      if (c.stop_) out = Out::stop;
      return;
    }
    case 0xE8: {
      uint32_t d = o32 ? f32() : f16();
      push_op(c.ip_);
      c.ip_ = (c.ip_ + d) & 0xFFFF;
      return;
    }
    case 0xE9: {
      uint32_t d = o32 ? f32() : f16();
      c.ip_ = (c.ip_ + d) & 0xFFFF;
      return;
    }
    case 0xEA: {
      uint32_t off = fop();
      uint16_t s = f16();
      c.seg_[CS] = s, c.ip_ = off & 0xFFFF;
      return;
    }
    case 0xEB: {
      int8_t d = static_cast<int8_t>(f8());
      c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
      return;
    }
    case 0xF4:
      out = Out::halt;
      return;
    case 0xF5:
      put_flags(CF, cf_now() ? 0 : CF);
      return;
    case 0xF6: {
      Rm x = modrm();
      group3<uint8_t>(x);
      return;
    }
    case 0xF7: {
      Rm x = modrm();
      if (o32)
        group3<uint32_t>(x);
      else
        group3<uint16_t>(x);
      return;
    }
    case 0xF8:
      put_flags(CF, 0);
      return;
    case 0xF9:
      put_flags(CF, CF);
      return;
    case 0xFA:
      c.eflags_ &= ~IF;
      return;
    case 0xFB:
      c.eflags_ |= IF;
      return;
    case 0xFC:
      c.eflags_ &= ~DF;
      return;
    case 0xFD:
      c.eflags_ |= DF;
      return;
    case 0xFE: {
      Rm x = modrm();
      if (rm_reg > 1) return invalid();
      uint8_t v = get<uint8_t>(x);
      uint8_t r = static_cast<uint8_t>(rm_reg == 0 ? v + 1 : v - 1);
      lazy(rm_reg == 0 ? L::inc : L::dec, 8, v, 1, r);
      put<uint8_t>(x, r);
      return;
    }
    case 0xFF: {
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
          return;
        }
        case 2: {
          uint32_t to = o32 ? get<uint32_t>(x) : get<uint16_t>(x);
          push_op(c.ip_);
          c.ip_ = to & 0xFFFF;
          return;
        }
        case 4: {
          uint32_t to = o32 ? get<uint32_t>(x) : get<uint16_t>(x);
          c.ip_ = to & 0xFFFF;
          return;
        }
        case 3:
        case 5: {
          if (x.is_reg) return invalid();
          uint32_t to = o32 ? rd(lin(x)) : rw(lin(x));
          uint16_t s = rw(lin_at(x, o32 ? 4 : 2));
          if (rm_reg == 3) {
            push_op(c.seg_[CS]);
            push_op(c.ip_);
          }
          c.seg_[CS] = s, c.ip_ = to & 0xFFFF;
          return;
        }
        case 6:
          push_op(o32 ? get<uint32_t>(x) : get<uint16_t>(x));
          return;
        default:
          return invalid();
      }
    }
    default:
      break;
  }
  if (op >= 0x40 && op <= 0x4F) {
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
    return;
  }
  if (op >= 0x50 && op <= 0x57) {
    // PUSH SP pushes SP as it was before the push (a 286 and later).
    push_op(c.r_[op & 7]);
    return;
  }
  if (op >= 0x58 && op <= 0x5F) {
    uint32_t v = pop_op();
    if (o32)
      c.r_[op & 7] = v;
    else
      set_reg<uint16_t>(op & 7, static_cast<uint16_t>(v));
    return;
  }
  if (op >= 0x70 && op <= 0x7F) {
    int8_t d = static_cast<int8_t>(f8());
    if (cond(op & 15)) c.ip_ = (c.ip_ + static_cast<uint32_t>(d)) & 0xFFFF;
    return;
  }
  if (op >= 0x91 && op <= 0x97) {
    int i = op & 7;
    if (o32) {
      std::swap(c.r_[AXr], c.r_[i]);
    } else {
      uint16_t a = ax(), b = reg<uint16_t>(i);
      set_reg<uint16_t>(AXr, b);
      set_reg<uint16_t>(i, a);
    }
    return;
  }
  if (op >= 0xB0 && op <= 0xB7) {
    set_reg<uint8_t>(op & 7, f8());
    return;
  }
  if (op >= 0xB8 && op <= 0xBF) {
    if (o32)
      c.r_[op & 7] = f32();
    else
      set_reg<uint16_t>(op & 7, f16());
    return;
  }
  invalid();
}

Cpu::Stop FastCpu::run(uint64_t microseconds) {
  using clock = std::chrono::steady_clock;
  fault_.clear();
  stop_ = false;
  auto end = microseconds ? clock::now() + std::chrono::microseconds(microseconds)
                          : clock::time_point::max();
  Exec e(*this);
  for (;;) {
    // The clock is looked at every few thousand instructions.
    for (int i = 0; i < 4096; ++i) {
      bool trap = eflags_ & TF;
      e.out = Exec::Out::next;
      e.one();
      if (e.out != Exec::Out::next) {
        if (e.out == Exec::Out::stop) return Stop::slice_over;
        if (e.out == Exec::Out::halt) return Stop::slice_over;
        // An opcode this CPU does not know: the handler ends the program.
        Registers r = registers();
        if (invalid_) invalid_(r);
        fault_ = "invalid instruction";
        return Stop::fault;
      }
      if (trap && (eflags_ & TF)) {
        e.interrupt(1);
        if (e.out == Exec::Out::stop) return Stop::slice_over;
      }
    }
    if (clock::now() >= end) return Stop::slice_over;
  }
}

}  // namespace realmode
