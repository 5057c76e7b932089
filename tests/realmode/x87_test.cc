// Our core's 387 where Unicorn's x87 is no guide (x87_differential_test.cc says where):
// stack faults, the exception flags and their masked answers, unmasked exceptions (the
// destination left, ES, IRQ 13 as a PC/AT has it, or INT 10h with CR0's NE), CR0's EM,
// the precision and rounding control, FXAM of an empty register, FPREM's quotient bits
// and FSTENV's layout in real mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/fast_cpu.h"

namespace realmode {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs short 387 sequences on the FastCpu core and compares what they leave behind with values
// written out by hand, so no second core is needed. A table supplies most of the sequences, and a
// second test varies the interrupt flag and CR0. Byte strings are joined into a program, run()
// executes it in a fresh machine and appends its own FNSAVE and INT 3, and the tests then read the
// interrupts, the saved state and the data area. Code, data and save area share one segment, at
// linear 10000h, 10400h and 10800h, so a program with its appended tail must stay below 0400h
// bytes.
constexpr uint16_t segment = 0x1000, data_at = 0x0400, save_at = 0x0800;

struct Outcome {
  std::vector<int> vectors;
  // Stays -1 when no INT 75h came; if several come, the last one's IP remains, while vectors keeps
  // them all.
  int irq13_ip = -1;  // IP when INT 75h came
  int fault_ip = -1;  // IP at the interrupt that stopped the run
  Bytes saved;        // what FNSAVE stored at the end
  Bytes data;         // DS:0400 onwards
};

// Runs `code` at 1000:0000 with `data` at 1000:0400, then FNSAVE [0800] and INT 3. INT 75h
// returns at once (recorded); any other interrupt stops the run.
Outcome run(const Bytes& code, const Bytes& data) {
  // Memory and CPU are new for each run, so no control word, pending exception or CR0 bit carries
  // over from one case to the next.
  GuestMemory memory;
  FastCpu cpu(memory);
  Outcome out;
  cpu.on_interrupt([&](uint8_t n, Registers& r) {
    out.vectors.push_back(n);
    if (n == 0x75) {
      out.irq13_ip = r.ip;
      // Returning without stop() lets the program go on to its FNSAVE and INT 3, so the state
      // after an unmasked exception can still be examined.
      return;
    }
    out.fault_ip = r.ip;
    cpu.stop();
  });
  cpu.on_invalid([&](Registers& r) {
    // -1 stands for an invalid instruction, which keeps it apart from the real vectors 0 to 255.
    out.vectors.push_back(-1);
    out.fault_ip = r.ip;
    cpu.stop();
  });
  Bytes all = code;
  // The bytes are DD 36 00 08 CC. The form of FNSAVE without a WAIT is needed: a waiting one would
  // first check for a pending unmasked exception, and so disturb the cases that leave one.
  all.insert(all.end(), {0xDD, 0x36, static_cast<uint8_t>(save_at), save_at >> 8, 0xCC});
  const uint32_t base = uint32_t{segment} * 16;
  memory.write(base, all.data(), static_cast<uint32_t>(all.size()));
  memory.write(base + data_at, data.data(), static_cast<uint32_t>(data.size()));
  Registers r;
  r.cs = r.ds = r.es = segment;
  r.ss = 0x2000, r.sp = 0xFFFE;
  cpu.set_registers(r);
  cpu.run(0);
  // 94 bytes are the 16-bit layout: 14 of environment, then eight registers of 10 bytes each.
  out.saved.assign(memory.data() + base + save_at, memory.data() + base + save_at + 94);
  // 50h bytes match the size place() builds, so an offset means the same in the input and in the
  // result.
  out.data.assign(memory.data() + base + data_at, memory.data() + base + data_at + 0x50);
  return out;
}

// Instructions with [0400 + d] or [0420] as their operand.
Bytes at(std::initializer_list<uint8_t> op, uint16_t d) {
  Bytes b(op);
  b.push_back(static_cast<uint8_t>(data_at + d));
  b.push_back(static_cast<uint8_t>((data_at + d) >> 8));
  return b;
}
// The left side is taken by value and extended, so a chain such as fninit + fld1 + fldz builds one
// program in execution order and leaves the named constants unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Bytes fninit = {0xDB, 0xE3}, fld1 = {0xD9, 0xE8}, fldz = {0xD9, 0xEE};
const Bytes fdivp = {0xDE, 0xF9};  // ST(1) = ST(1) / ST(0), popped
// Loads whatever control() placed at offset 20h; without that entry it would load a control word
// of zero, with every exception unmasked.
const Bytes fldcw = at({0xD9, 0x2E}, 0x20);
// The data: bytes at offsets of DS:0400, the control word for FLDCW at 0420.
Bytes place(std::initializer_list<std::pair<uint16_t, Bytes>> parts) {
  // Bytes not named by a part are zero. Each part must end within 50h bytes, since the copy does
  // not check the bound.
  Bytes d(0x50, 0);
  for (const auto& [offset, bytes] : parts)
    std::copy(bytes.begin(), bytes.end(), d.begin() + offset);
  return d;
}
// Bits 0 to 5 of the control word mask IE, DE, ZE, OE, UE and PE, bits 8 and 9 set the precision,
// and 10 and 11 the rounding. So 037Bh, stored as 7B 03, clears bit 2 and unmasks only the zero
// divide, at 64 bits and to nearest.
std::pair<uint16_t, Bytes> control(uint16_t cw) {
  return {0x20, {static_cast<uint8_t>(cw), static_cast<uint8_t>(cw >> 8)}};
}
// Lowest byte first: significand C000000000000000h under sign and exponent FFFFh, the negative
// quiet NaN that a masked invalid operation yields.
const Bytes indefinite = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};

// Entries are filled in by position, so one that checks memory must also write out the defaults
// before it ({} and -1).
struct Case {
  const char* name;
  Bytes code;
  Bytes data;
  // sw may have no bit outside sw_mask, or the comparison cannot succeed.
  uint16_t sw_mask, sw;  // the saved status word's bits that must be so
  // The default means no exception was reported: only the closing INT 3 came.
  std::vector<int> vectors = {3};
  Bytes st0 = {};          // ST(0) as saved, when given
  int st0_tag = -1;        // its tag, when given
  uint16_t memory_at = 0;  // bytes of DS:0400 + memory_at, when given
  Bytes memory = {};
  int irq13_ip = -1;  // where IRQ 13 comes, when not after the last instruction
};

// Clears bits 11 to 13, so a case need not work out how many pushes and pops its program made.
constexpr uint16_t flags_codes = 0xC7FF;  // the status word but TOP

// Expected bytes follow from the arithmetic. In the unmasked register overflow, 1.5 with exponent
// 7E7Fh is squared: 2.25 is 1.125 with the exponent one higher, BD00h, and taking off 24576
// (6000h) leaves 5D00h, with 90h as the top significand byte. In the remainder case, 142 ends in
// binary 110, so C0 and C3 are set and C1 is clear: 4100h.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"an empty register read, masked: the indefinite, IE and SF, C1 clear",
       fninit + Bytes{0xD8, 0xC1},
       {},
       flags_codes,
       0x0041,
       {3},
       indefinite,
       2},
      {"a push onto a full stack, masked: the indefinite, IE, SF and C1",
       fninit + fld1 + fld1 + fld1 + fld1 + fld1 + fld1 + fld1 + fld1 + fld1,
       {},
       0xFFFF,
       0x3A41,
       {3},
       indefinite,
       2},
      {"an empty register read, unmasked: nothing changes, ES and B, IRQ 13",
       fninit + fldcw + Bytes{0xD8, 0xC1},
       place({control(0x037E)}),
       flags_codes,
       0x80C1,
       {0x75, 3},
       {},
       3},
      {"the zero divide masked: an infinity",
       fninit + fld1 + fldz + fdivp,
       {},
       flags_codes,
       0x0004,
       {3},
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
      {"the zero divide unmasked: the operands left as they were, IRQ 13",
       fninit + fldcw + fld1 + fldz + fdivp,
       place({control(0x037B)}),
       0xFFFF,
       0xB084,
       {0x75, 3},
       Bytes(10, 0),
       1},
      {"a flag raised, then unmasked by FLDCW: ES and IRQ 13",
       fninit + fld1 + fldz + fdivp + fldcw,
       place({control(0x037B)}),
       flags_codes,
       0x8084,
       {0x75, 3}},
      {"the square root of -1: the indefinite and IE",
       fninit + fld1 + Bytes{0xD9, 0xE0, 0xD9, 0xFA},
       {},
       flags_codes,
       0x0001,
       {3},
       indefinite},
      {"a denormal float loaded: normalized, and DE",
       fninit + at({0xD9, 0x06}, 0),
       place({{0, {1, 0, 0, 0}}}),
       flags_codes,
       0x0002,
       {3},
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0x6A, 0x3F}},
      {"a signalling NaN loaded from a float: made quiet, and IE",
       fninit + at({0xD9, 0x06}, 0),
       place({{0, {1, 0, 0x80, 0x7F}}}),
       flags_codes,
       0x0001,
       {3},
       {0, 0, 0, 0, 0, 1, 0, 0xC0, 0xFF, 0x7F}},
      {"a quiet NaN in ST(0) plus a signalling float: the quiet NaN, and IE",
       fninit + at({0xDB, 0x2E}, 0) + at({0xD8, 0x06}, 0x10),
       place({{0, {1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}}, {0x10, {0, 0, 0xA0, 0x7F}}}),
       flags_codes,
       0x0001,
       {3},
       {1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}},
      {"1/3 to 24 bits, to nearest: rounded up, PE and C1",
       fninit + fldcw + fld1 + at({0xDF, 0x06}, 0) + fdivp,
       place({{0, {3, 0}}, control(0x007F)}),
       flags_codes,
       0x0220,
       {3},
       {0, 0, 0, 0, 0, 0xAB, 0xAA, 0xAA, 0xFD, 0x3F}},
      {"1/3 to 64 bits, chopped: PE, C1 clear",
       fninit + fldcw + fld1 + at({0xDF, 0x06}, 0) + fdivp,
       place({{0, {3, 0}}, control(0x0F7F)}),
       flags_codes,
       0x0020,
       {3},
       {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F}},
      {"1/3 to 53 bits, rounding up (to nearest it would go down)",
       fninit + fldcw + fld1 + at({0xDF, 0x06}, 0) + fdivp,
       place({{0, {3, 0}}, control(0x0A7F)}),
       flags_codes,
       0x0220,
       {3},
       {0, 0xB0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F}},
      {"1/3 to 53 bits, to nearest: rounded down, C1 clear",
       fninit + fldcw + fld1 + at({0xDF, 0x06}, 0) + fdivp,
       place({{0, {3, 0}}, control(0x027F)}),
       flags_codes,
       0x0020,
       {3},
       {0, 0xA8, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F}},
      {"pi rounded down",
       fninit + fldcw + Bytes{0xD9, 0xEB},
       place({control(0x077F)}),
       flags_codes,
       0x0000,
       {3},
       {0x34, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}},
      {"pi to nearest",
       fninit + Bytes{0xD9, 0xEB},
       {},
       flags_codes,
       0x0000,
       {3},
       {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}},
      {"70000 stored as a word: the integer indefinite and IE",
       fninit + at({0xDB, 0x06}, 0) + at({0xDF, 0x16}, 0x10),
       place({{0, {0x70, 0x11, 0x01, 0x00}}}),
       flags_codes,
       0x0001,
       {3},
       {},
       -1,
       0x10,
       {0x00, 0x80}},
      {"-2.5 stored as a word, to nearest even",
       fninit + at({0xDD, 0x06}, 0) + at({0xDF, 0x16}, 0x10),
       place({{0, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}}}),
       flags_codes,
       0x0020,
       {3},
       {},
       -1,
       0x10,
       {0xFE, 0xFF}},
      {"an overflowing store, the overflow unmasked: memory as it was, IRQ 13",
       fninit + fldcw + at({0xDD, 0x06}, 0) + at({0xD9, 0x16}, 0x10),
       place({{0, {0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E}},
              {0x10, {0xA5, 0xA5, 0xA5, 0xA5}},
              control(0x0377)}),
       0xC7DF,
       0x8088,
       {0x75, 3},
       {},
       -1,
       0x10,
       {0xA5, 0xA5, 0xA5, 0xA5}},
      {"an overflow in a register, unmasked: the result brought back by 2^-24576",
       fninit + fldcw + at({0xDB, 0x2E}, 0) + Bytes{0xD8, 0xC8},
       place({{0, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x7F, 0x7E}}, control(0x0377)}),
       flags_codes,
       0x8088,
       {0x75, 3},
       {0, 0, 0, 0, 0, 0, 0, 0x90, 0x00, 0x5D}},
      {"an underflow in a register, unmasked: the result brought back by 2^24576",
       fninit + fldcw + at({0xDB, 0x2E}, 0) + Bytes{0xD8, 0xC8},
       place({{0, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x7F, 0x01}}, control(0x036F)}),
       flags_codes,
       0x8090,
       {0x75, 3},
       {0, 0, 0, 0, 0, 0, 0, 0x90, 0x00, 0x23}},
      {"an overflow in a register, masked: an infinity, OE and PE",
       fninit + at({0xDB, 0x2E}, 0) + Bytes{0xD8, 0xC8},
       place({{0, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x7F, 0x7E}}}),
       flags_codes,
       0x0228,
       {3},
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
      {"FSCALE overflowing, unmasked: the result brought back by 2^-24576",
       fninit + fldcw + at({0xDF, 0x06}, 0) + fld1 + Bytes{0xD9, 0xFD},
       place({{0, {0x20, 0x4E}}, control(0x0377)}),
       flags_codes,
       0x8088,
       {0x75, 3},
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0x1F, 0x2E}},
      {"an inexact integer store, the precision unmasked: stored all the same",
       fninit + fldcw + Bytes{0xD9, 0xEB} + at({0xDF, 0x16}, 0x10),
       place({control(0x035F)}),
       flags_codes,
       0x80A0,
       {0x75, 3},
       {},
       -1,
       0x10,
       {0x03, 0x00}},
      {"a second unmasked exception before FNCLEX: no second IRQ 13",
       fninit + fldcw + fld1 + fldz + fdivp + fld1 + fldz + fdivp,
       place({control(0x037B)}),
       flags_codes,
       0x8084,
       {0x75, 3},
       {},
       -1,
       0,
       {},
       12},
      {"FXAM of an empty register: C3 and C0", fninit + Bytes{0xD9, 0xE5}, {}, 0x4500, 0x4100},
      {"1000 rem 7: 6, the quotient 142's low bits in C0, C3, C1",
       fninit + at({0xDF, 0x06}, 0) + at({0xDF, 0x06}, 2) + Bytes{0xD9, 0xF8},
       place({{0, {7, 0, 0xE8, 0x03}}}),
       0x4700,
       0x4100,
       {3},
       {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x01, 0x40}},
      {"FNSTENV: linear addresses and the opcode, then every exception masked",
       fninit + fldcw + at({0xD9, 0x06}, 0) + at({0xD9, 0x36}, 0x30) + at({0xD9, 0x3E}, 0x40),
       place({{0, {0, 0, 0x80, 0x3F}}, control(0x0360)}),
       0x0000,
       0x0000,
       {3},
       {},
       -1,
       0x30,
       {0x60, 0x03, 0x00, 0x38, 0xFF, 0x3F, 0x06, 0x00, 0x06, 0x11, 0x00, 0x04, 0x00, 0x10, 0, 0,
        0x7F, 0x03}},
  };
  return all;
}

TEST(X87, AnswersAsThe387Does) {
  for (const Case& c : cases()) {
    Outcome r = run(c.code, c.data);
    EXPECT_EQ(r.vectors, c.vectors) << c.name;
    if (c.vectors != std::vector<int>{3}) {
      // The code's length is the offset just after its last instruction, where the FNSAVE starts.
      // The case with two zero divides gives 12 instead, the end of the first one: 2 + 4 + 2 + 2 +
      // 2 bytes.
      EXPECT_EQ(r.irq13_ip, c.irq13_ip >= 0 ? c.irq13_ip : static_cast<int>(c.code.size()))
          << c.name << ": IRQ 13 after the instruction that raised it";
    }
    // Unless the run ended at INT 3, the FNSAVE may not have run and the save area would mean
    // nothing; the vector check above has already reported the failure.
    if (r.vectors.empty() || r.vectors.back() != 3) continue;
    uint16_t sw = static_cast<uint16_t>(r.saved[2] | r.saved[3] << 8);
    uint16_t tw = static_cast<uint16_t>(r.saved[4] | r.saved[5] << 8);
    // With the mask FFFFh, TOP counts too: nine pushes from TOP 0 end at TOP 7, so the full stack
    // case expects 3800h + 0200h (C1) + 41h (SF and IE) = 3A41h.
    EXPECT_EQ(sw & c.sw_mask, c.sw) << c.name << ": status word " << std::hex << sw;
    if (!c.st0.empty()) {
      // FNSAVE stores the registers in stack order, so ST(0) directly follows the 14-byte
      // environment whatever TOP is.
      EXPECT_EQ(Bytes(r.saved.begin() + 14, r.saved.begin() + 24), c.st0) << c.name;
    }
    if (c.st0_tag >= 0) {
      // Tags, unlike the saved registers, are ordered by physical register, so ST(0)'s two bits
      // are found through TOP: with TOP 7 they are bits 14 and 15. Tag 2 is a special value, 3 an
      // empty register.
      int top = (sw >> 11) & 7;
      EXPECT_EQ((tw >> (2 * top)) & 3, c.st0_tag) << c.name << ": tag word " << std::hex << tw;
    }
    if (!c.memory.empty()) {
      auto from = r.data.begin() + c.memory_at;
      EXPECT_EQ(Bytes(from, from + static_cast<long>(c.memory.size())), c.memory) << c.name;
    }
  }
}

// IRQ 13 waits for interrupts on; CR0's NE makes it INT 10h at the next waiting
// instruction instead; CR0's EM makes every ESC instruction INT 7.
TEST(X87, ReportsItsErrorAsThePcAtWiresIt) {
  const Bytes zero_divide = fninit + fldcw + fld1 + fldz + fdivp;
  const Bytes data = place({control(0x037B)});
  // CLI; the zero divide; NOP; STI; WAIT: INT 75h after the WAIT.
  Outcome later = run(Bytes{0xFA} + zero_divide + Bytes{0x90, 0xFB, 0x9B}, data);
  EXPECT_EQ(later.vectors, (std::vector<int>{0x75, 3}));
  // CLI is one byte, then come the 12 of the zero divide and three for NOP, STI and WAIT: IP is
  // 16. STI holds interrupts off for one more instruction, so the request is taken after the WAIT
  // rather than before it.
  EXPECT_EQ(later.irq13_ip, 1 + static_cast<int>(zero_divide.size()) + 3);
  // MOV EAX, CR0; OR AL, 20h; MOV CR0, EAX; the zero divide; WAIT: INT 10h at the WAIT.
  const Bytes ne = {0x66, 0x0F, 0x20, 0xC0, 0x0C, 0x20, 0x66, 0x0F, 0x22, 0xC0};
  Outcome native = run(ne + zero_divide + Bytes{0x9B}, data);
  // There is no 3 in the list because the handler stops the run at INT 10h, before the FNSAVE and
  // INT 3.
  EXPECT_EQ(native.vectors, std::vector<int>{0x10});
  // The exception is a fault, so IP points at the WAIT itself, 10 + 12 = 22, not after it.
  EXPECT_EQ(native.fault_ip, static_cast<int>(ne.size() + zero_divide.size()));
  // OR AL, 04h (EM) instead: INT 7 at the first ESC instruction.
  Bytes em = ne;
  // Byte 5 is the immediate of OR AL: 20h sets bit 5, NE, and 04h sets bit 2, EM.
  em[5] = 0x04;
  Outcome emulated = run(em + fld1, data);
  EXPECT_EQ(emulated.vectors, std::vector<int>{7});
  // FLD1 traps before it executes, so IP is its own offset, 10, straight after the write to CR0.
  EXPECT_EQ(emulated.fault_ip, static_cast<int>(em.size()));
}

}  // namespace
}  // namespace realmode
