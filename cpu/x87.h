// The coprocessor of our core: a 387 as a real-mode program sees it. Eight registers of
// 80 bits on a stack with its tags, the status word (TOP, C0-C3, the exception flags),
// the control word (precision, rounding, masks), and the last instruction's and
// operand's addresses as FSTENV and FSAVE store them. The arithmetic is the host's own
// x87 (this runs on x86 only), under the guest's precision and rounding with every
// exception masked; the exceptions it reports are then handled as the guest's control
// word says: a masked one gives the 387's default answer, an unmasked one leaves the
// destination as it was and raises the error line (ES and B in the status word).
#pragma once

#include <cstdint>

namespace realmode {

class X87 {
 public:
  // `memory`: the megabyte the operands are in (addresses wrap round it).
  explicit X87(uint8_t* memory);

  // One ESC instruction (D8-DF) and what it needs of the CPU.
  struct Insn {
    uint8_t op = 0;
    uint8_t modrm = 0;
    uint32_t address = 0;  // the memory operand's linear address (ModRM below C0h)
    uint32_t ip = 0;       // the instruction's linear address, prefixes included
    bool o32 = false;      // FSTENV, FLDENV, FSAVE, FRSTOR in their 32-bit layout
  };
  // Runs it: AX for FNSTSW AX, EFLAGS (brought up to date) for FCOMI and FCMOVcc.
  // False for an encoding the 387 does not have (nothing changed).
  bool execute(const Insn& insn, uint16_t& ax, uint32_t& eflags);
  // Whether the instruction waits for the coprocessor first: all but FNINIT, FNCLEX,
  // FNSTENV, FNSAVE, FNSTCW and FNSTSW.
  static bool waits(uint8_t op, uint8_t modrm);

  // An unmasked exception is pending (ES): a waiting instruction reports it.
  bool error() const { return (sw_ & es) != 0; }
  // The error line went up since the CPU last took it: on a PC/AT, IRQ 13.
  bool error_signalled() const { return signalled_; }
  void error_taken() { signalled_ = false; }

  // The status word with TOP, and the control word, as FNSTSW and FNSTCW give them.
  uint16_t status() const;
  uint16_t control() const { return cw_; }
  // FNINIT.
  void reset();

  static constexpr uint16_t ie = 0x01, de = 0x02, ze = 0x04, oe = 0x08, ue = 0x10, pe = 0x20,
                            sf = 0x40, es = 0x80, c0 = 0x0100, c1 = 0x0200, c2 = 0x0400,
                            c3 = 0x4000, busy = 0x8000;

 private:
  // The register ST(i) and its state.
  int phys(int i) const { return (top_ + i) & 7; }
  bool empty(int i) const { return (empty_ >> phys(i)) & 1; }
  long double& st(int i) { return regs_[phys(i)]; }
  void set(int i, long double v);
  void push(long double v);
  void pop();

  // Raises exceptions; true when one of them is unmasked (the instruction then leaves
  // its destination alone).
  bool raise(uint16_t flags);
  // ES and B from the exception flags and masks, after the control word changed.
  void update_error();
  bool underflow();  // an empty register read
  bool overflow();   // a push onto a full register
  // Empty operands: false when the instruction stops there (unmasked), else the masked
  // response's operands stand in for them (true).
  bool operands(int a, int b, long double& x, long double& y);

  void arith(int kind, int dest, long double a, long double b, bool pop_after);
  void compare(long double a, long double b, bool unordered, int pops);
  void compare_eflags(int i, bool unordered, bool pop_after, uint32_t& eflags);
  bool load(long double v, uint16_t flags);
  bool store(long double v, int size, uint32_t address, bool pop_after);
  void store_integer(int bytes, uint32_t address, bool pop_after);
  void store_bcd(uint32_t address);
  bool unary(uint8_t modrm);
  void examine();

  void store_env(uint32_t address, bool o32);
  void load_env(uint32_t address, bool o32);
  uint16_t tags() const;
  // Whether the real of `size` bytes (4 or 8) there is a signalling NaN.
  bool signalling(uint32_t address, int size) const;

  uint8_t rb(uint32_t a) const;
  void wb(uint32_t a, uint8_t v);
  void read(uint32_t a, void* to, int n) const;
  void write(uint32_t a, const void* from, int n);

  uint8_t* m_;
  long double regs_[8] = {};
  uint8_t empty_ = 0xFF;  // a bit per physical register
  uint16_t cw_ = 0x037F;  // the control word
  uint16_t sw_ = 0;       // the status word but TOP
  unsigned top_ = 0;
  uint32_t fip_ = 0, fdp_ = 0;  // the last instruction's and memory operand's addresses
  uint16_t fop_ = 0;            // and its opcode's low 11 bits
  bool signalled_ = false;
};

}  // namespace realmode
