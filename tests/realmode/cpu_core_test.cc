// What both x86 cores must do alike around the instructions themselves: code that
// rewrites itself runs as rewritten (stored by the program or read over it by DOS), a
// slice ends a loop with interrupts off, INT n and the CPU's own exceptions reach the
// handler with CS:IP where the PC has them, an unknown opcode reaches the invalid-opcode
// handler at the instruction, and the coprocessor's probes find a 387.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode {
namespace {

constexpr uint16_t code_segment = 0x1000;

using Bytes = std::vector<uint8_t>;

struct Outcome {
  std::vector<int> vectors;  // -1: the invalid-opcode handler
  Registers at;              // the registers the last handler saw
  Registers end;
  Cpu::Stop stop;
};

struct Program {
  Bytes code;                                       // at 1000:0000
  std::vector<std::pair<uint16_t, Bytes>> at = {};  // more bytes at offsets of the segment
  // What INT 21h/3Fh reads, from the start on: CX bytes to DS:DX, as DOS writes them
  // (and AX the count).
  Bytes file = {};
  std::vector<std::pair<uint32_t, Bytes>> linear = {};  // bytes at linear addresses
};

// Runs the program at 1000:0000 (DS and ES the same, SS:SP at 2000:FFFE) until an
// interrupt other than INT 21h or the invalid-opcode handler stops it, or a slice of `us`
// microseconds ends. `service`, when given, answers INT 21h in place of the file.
Outcome run_on(CpuKind kind, const Program& p, uint64_t us = 0,
               std::function<void(GuestMemory&, Registers&)> service = nullptr) {
  GuestMemory memory;
  auto cpu = kind == CpuKind::ours ? std::unique_ptr<Cpu>(new FastCpu(memory))
                                   : std::unique_ptr<Cpu>(new UnicornCpu(memory));
  Outcome out;
  size_t read = 0;
  cpu->on_interrupt([&](uint8_t n, Registers& r) {
    out.vectors.push_back(n);
    if (n == 0x21 && service) {
      service(memory, r);
    } else if (n == 0x21 && r.ah() == 0x3F) {
      uint32_t count = std::min<uint32_t>(r.cx, static_cast<uint32_t>(p.file.size() - read));
      memory.write(linear(r.ds, r.dx), p.file.data() + read, count);
      cpu->forget_code(linear(r.ds, r.dx), count);
      read += count;
      r.ax = static_cast<uint16_t>(count);
      r.set_flag(flag::carry, false);
    }
    out.at = r;
    if (n != 0x21) cpu->stop();
  });
  cpu->on_invalid([&](Registers& r) {
    out.vectors.push_back(-1);
    out.at = r;
    cpu->stop();
  });
  // INT 0 points to an IRET, as a PC's vectors point somewhere (Unicorn reports a CPU
  // exception whose vector is 0000:0000 to no handler).
  memory.set_word(0, 0, 0x0000);
  memory.set_word(0, 2, 0xF000);
  memory.set_byte(0xF000, 0, 0xCF);
  uint32_t base = uint32_t{code_segment} * 16;
  memory.write(base, p.code.data(), static_cast<uint32_t>(p.code.size()));
  for (const auto& [offset, bytes] : p.at)
    memory.write(base + offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (const auto& [address, bytes] : p.linear)
    memory.write(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
  Registers r;
  r.cs = r.ds = r.es = code_segment;
  r.ss = 0x2000, r.sp = 0xFFFE;
  cpu->set_registers(r);
  out.stop = cpu->run(us);
  out.end = cpu->registers();
  return out;
}

struct Case {
  const char* name;
  Program program;
  std::vector<int> vectors;
  uint16_t ax;  // AX at the last handler
  uint16_t ip;  // IP at the last handler
};

// A routine at 0200h, called before and after it is changed, makes the code that
// changes it show in AX: decoded code kept past the change shows as a wrong count.
const Case cases[] = {
    // MOV BYTE [0009], 02; JMP SHORT +0 (patched to +2); INC AX; INC AX; INC AX; INT 3:
    // the jump runs with the displacement just stored.
    {"a patched jump",
     {{0xC6, 0x06, 0x06, 0x00, 0x02, 0xEB, 0x00, 0x40, 0x40, 0x40, 0xCC}},
     {3},
     0x0001,
     11},
    // CX=3; loop: ADD AX, imm16 (imm at 0006); INC WORD [0006]; LOOP loop; INT 3: the
    // immediate grows by one each time round: 10h + 11h + 12h.
    {"a loop rewriting its own immediate",
     {{0xB9, 0x03, 0x00, 0x05, 0x10, 0x00, 0xFF, 0x06, 0x04, 0x00, 0xE2, 0xF7, 0xCC}},
     {3},
     0x0033,
     13},
    // REP STOSB over the code that follows: the bytes stored (INC AX, 40h) run.
    {"code stored over the code ahead",
     {{0xB0, 0x40, 0xBF, 0x0A, 0x00, 0xB9, 0x03, 0x00, 0xF3, 0xAA, 0x90, 0x90, 0x90, 0xCC}},
     {3},
     0x0043,
     14},
    // XOR AX, AX; CALL 0200 (INC AX; RET); INT 21h/3Fh reads DEC AX; RET over it; CALL
    // 0200; INT 3: 2 read, less one.
    {"an overlay read over code that ran, then called",
     {{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xB4, 0x3F, 0xBA, 0x00, 0x02, 0xB9, 0x02, 0x00, 0xCD, 0x21,
       0xE8, 0xEE, 0x01, 0xCC},
      {{0x200, {0x40, 0xC3}}},
      {0x48, 0xC3}},
     {0x21, 3},
     0x0001,
     0x13},
    // Twice: CALL 0200, where INT 21h/3Fh reads one byte over the INC BX after it (the
    // first time INC BX, the second DEC BX); then MOV AX, BX; INT 3.
    {"code read over the routine that reads it",
     {{0x31, 0xDB, 0xBE, 0x02, 0x00, 0xE8, 0xF8, 0x01, 0x4E, 0x75, 0xFA, 0x89, 0xD8, 0xCC},
      {{0x200, {0xBA, 0x0A, 0x02, 0xB9, 0x01, 0x00, 0xB4, 0x3F, 0xCD, 0x21, 0x43, 0xC3}}},
      {0x43, 0x4B}},
     {0x21, 0x21, 3},
     0x0000,
     0x0E},
    // CALL 0200; MOV WORD [01FF], 4890h, whose second byte turns INC AX into DEC AX on
    // the next page; CALL 0200.
    {"a word stored across a page's end into the code after it",
     {{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xC7, 0x06, 0xFF, 0x01, 0x90, 0x48, 0xE8, 0xF2, 0x01, 0xCC},
      {{0x200, {0x40, 0xC3}}}},
     {3},
     0x0000,
     0x0F},
    // CALL 01FC, five INC AX across the page's end; MOV BYTE [0200], 48h (DEC AX);
    // CALL 01FC: 5 + 3.
    {"a routine across a page's end, changed past it",
     {{0x31, 0xC0, 0xE8, 0xF7, 0x01, 0xC6, 0x06, 0x00, 0x02, 0x48, 0xE8, 0xEF, 0x01, 0xCC},
      {{0x1FC, {0x40, 0x40, 0x40, 0x40, 0x40, 0xC3}}}},
     {3},
     0x0008,
     0x0E},
    // INC AX; RETF at 1000:0200, called as 1000:0200 and as 1020:0000; changed through
    // ES=1010h at 0100h; called both ways again.
    {"code run through two segments, changed through a third",
     {{0x31, 0xC0, 0x9A, 0x00, 0x02, 0x00, 0x10, 0x9A, 0x00, 0x00, 0x20,
       0x10, 0x68, 0x10, 0x10, 0x07, 0x26, 0xC6, 0x06, 0x00, 0x01, 0x48,
       0x9A, 0x00, 0x02, 0x00, 0x10, 0x9A, 0x00, 0x00, 0x20, 0x10, 0xCC},
      {{0x200, {0x40, 0xCB}}}},
     {3},
     0x0000,
     0x21},
    // CALL 0200 (INC AX twice); REP MOVSB of DEC AX twice from 0300 over it; CALL 0200.
    {"REP MOVSB of new code over a routine that ran",
     {{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xBE, 0x00, 0x03, 0xBF, 0x00,
       0x02, 0xB9, 0x03, 0x00, 0xF3, 0xA4, 0xE8, 0xED, 0x01, 0xCC},
      {{0x200, {0x40, 0x40, 0xC3}}, {0x300, {0x48, 0x48, 0xC3}}}},
     {3},
     0x0000,
     0x14},
    // The same copied backwards (STD), a byte at a time.
    {"REP MOVSB backwards over a routine that ran",
     {{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xBE, 0x02, 0x03, 0xBF, 0x02, 0x02,
       0xB9, 0x03, 0x00, 0xFD, 0xF3, 0xA4, 0xFC, 0xE8, 0xEB, 0x01, 0xCC},
      {{0x200, {0x40, 0x40, 0xC3}}, {0x300, {0x48, 0x48, 0xC3}}}},
     {3},
     0x0000,
     0x16},
    // CALL 0200 (INC AX twice); FNINIT; FILD WORD [0300]; FISTP WORD [0200], which
    // stores DEC AX; RET over it; CALL 0200.
    {"the coprocessor storing over a routine that ran",
     {{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xDB, 0xE3, 0xDF, 0x06, 0x00, 0x03, 0xDF, 0x1E, 0x00, 0x02,
       0xE8, 0xEE, 0x01, 0xCC},
      {{0x200, {0x40, 0x40, 0xC3}}, {0x300, {0x48, 0xC3}}}},
     {3},
     0x0001,
     0x13},
    // The same with FLD and FSTP of a QWORD at 0200, whose last two bytes are DEC AX;
    // RET over INC AX; RET at 0206.
    {"the coprocessor's eight bytes ending on a routine that ran",
     {{0x31, 0xC0, 0xE8, 0x01, 0x02, 0xDB, 0xE3, 0xDD, 0x06, 0x00, 0x03, 0xDD, 0x1E, 0x00, 0x02,
       0xE8, 0xF4, 0x01, 0xCC},
      {{0x206, {0x40, 0xC3}}, {0x300, {0, 0, 0, 0, 0, 0, 0x48, 0xC3}}}},
     {3},
     0x0000,
     0x13},
    // 256 times: MOV [0020], CL; ADD [0021], CL; ADD AX, [0020]; LOOP: the data beside
    // the loop, in the same page, stored and read back each time round.
    {"stores to data beside the code in its page",
     {{0xB9, 0x00, 0x01, 0x31, 0xC0, 0x88, 0x0E, 0x20, 0x00, 0x00,
       0x0E, 0x21, 0x00, 0x03, 0x06, 0x20, 0x00, 0xE2, 0xF2, 0xCC}},
     {3},
     0xFF80,
     0x14},
    // A loop run (and kept decoded), then POPF sets the trap flag: INT 1 comes after the
    // instruction that follows it, INC AX, with IP at the next.
    {"the trap flag set after a loop",
     {{0x31, 0xC0, 0xB9, 0x03, 0x00, 0x40, 0xE2, 0xFD, 0x9C, 0x5B, 0x81, 0xCB, 0x00, 0x01, 0x53,
       0x9D, 0x40, 0x40, 0xCC}},
     {1},
     0x0004,
     0x11},
    // CALL FAR FFFF:0100 (linear 100F0, the megabyte wrapped: 000F0), INC AX; RETF there;
    // the INC changed through 0000:00F0; called again.
    {"code past the megabyte's end, changed below it",
     {{0x31, 0xC0, 0x9A, 0x00, 0x01, 0xFF, 0xFF, 0x31, 0xDB, 0x8E, 0xDB,
       0xC6, 0x06, 0xF0, 0x00, 0x48, 0x9A, 0x00, 0x01, 0xFF, 0xFF, 0xCC},
      {},
      {},
      {{0xF0, {0x40, 0xCB}}}},
     {3},
     0x0000,
     0x16},
    // INT 21h reaches the handler after the instruction.
    {"INT n", {{0xB4, 0x30, 0xCD, 0x21, 0xCC}}, {0x21, 3}, 0x3000, 5},
    // DIV BL by zero: INT 0 with IP at the DIV.
    {"a divide error", {{0xB8, 0x34, 0x12, 0xB3, 0x00, 0xF6, 0xF3, 0xCC}}, {0}, 0x1234, 5},
    // SYSENTER in real mode: a general protection fault at the instruction.
    {"SYSENTER", {{0x90, 0x0F, 0x34, 0xCC}}, {0x0D}, 0x0000, 1},
    // 0F FF: no such instruction; the handler sees it at its first byte.
    {"an unknown opcode", {{0x90, 0x0F, 0xFF, 0xCC}}, {-1}, 0x0000, 1},
};

class CpuCore : public testing::TestWithParam<CpuKind> {};

TEST_P(CpuCore, RunsAsThePcDoes) {
  for (const Case& c : cases) {
    Outcome r = run_on(GetParam(), c.program);
    EXPECT_EQ(r.vectors, c.vectors) << c.name;
    EXPECT_EQ(r.at.ax, c.ax) << c.name;
    EXPECT_EQ(r.at.ip, c.ip) << c.name;
    EXPECT_EQ(r.at.cs, code_segment) << c.name;
  }
}

TEST_P(CpuCore, ASliceEndsALoopWithInterruptsOff) {
  // CLI; JMP $
  Outcome r = run_on(GetParam(), {{0xFA, 0xEB, 0xFE}}, 2000);
  EXPECT_EQ(r.stop, Cpu::Stop::slice_over);
  EXPECT_TRUE(r.vectors.empty());
  EXPECT_EQ(r.end.ip, 1);
  EXPECT_FALSE(r.end.has(flag::interrupt));
}

TEST(OurCore, ARepOfA32BitCountGivesThePcItsTimeAndGoesOn) {
  // MOV ECX, 7FFFFFFF; XOR ESI, ESI; CLI; ADDR32 REP LODSB; INT 3. A slice ends within the
  // REP, at the REP, the rounds done so far counted in ECX and ESI; the next run goes on.
  const Bytes code = {0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0x7F, 0x66,
                      0x31, 0xF6, 0xFA, 0x67, 0xF3, 0xAC, 0xCC};
  GuestMemory memory;
  FastCpu cpu(memory);
  std::vector<int> vectors;
  cpu.on_interrupt([&](uint8_t n, Registers&) {
    vectors.push_back(n);
    cpu.stop();
  });
  memory.write(uint32_t{code_segment} * 16, code.data(), static_cast<uint32_t>(code.size()));
  Registers r;
  r.cs = r.ds = r.es = code_segment;
  r.ss = 0x2000, r.sp = 0xFFFE;
  cpu.set_registers(r);
  EXPECT_EQ(cpu.run(0), Cpu::Stop::slice_over);
  EXPECT_TRUE(vectors.empty());
  Registers at = cpu.registers();
  EXPECT_EQ(at.ip, 0x0A);    // the REP's first prefix
  EXPECT_EQ(at.cx, 0xFFFF);  // ECX 7FFEFFFF: 65536 rounds
  EXPECT_EQ(at.si, 0x0000);  // ESI 00010000
  EXPECT_EQ(cpu.run(0), Cpu::Stop::slice_over);
  EXPECT_TRUE(vectors.empty());
  EXPECT_EQ(cpu.registers().ip, 0x0A);
  EXPECT_EQ(cpu.registers().cx, 0xFFFF);  // 65536 rounds more
}

TEST_P(CpuCore, AHaltIsToldFromTheEndOfASlice) {
  // MOV AL, F4; HLT; INT 3: the run ends at the HLT and says so, CS:IP after it. A slice
  // that ends after the byte F4 of another instruction is no halt.
  Outcome r = run_on(GetParam(), {{0xB0, 0xF4, 0xF4, 0xCC}});
  EXPECT_EQ(r.stop, Cpu::Stop::halted);
  EXPECT_EQ(r.end.ip, 3);
  EXPECT_TRUE(r.vectors.empty());
  // CLI; MOV AL, F4; JMP to the MOV: the slice ends somewhere in the loop.
  r = run_on(GetParam(), {{0xFA, 0xB0, 0xF4, 0xEB, 0xFC}}, 2000);
  EXPECT_EQ(r.stop, Cpu::Stop::slice_over);
}

INSTANTIATE_TEST_SUITE_P(Cores, CpuCore, testing::Values(CpuKind::ours, CpuKind::unicorn),
                         [](const testing::TestParamInfo<CpuKind>& i) {
                           return std::string(i.param == CpuKind::ours ? "Ours" : "Unicorn");
                         });

TEST_P(CpuCore, HasA387ThatTheProbesFind) {
  // MOV AX, 5A5A; FNINIT; FNSTSW AX; MOV BX, AX; FNSTCW [0100]; MOV CX, [0100]; SMSW DX;
  // INT 3: a status word of 0, the control word 037Fh, and ET in the machine status word.
  Outcome r = run_on(GetParam(), {{0xB8, 0x5A, 0x5A, 0xDB, 0xE3, 0xDF, 0xE0, 0x89, 0xC3, 0xD9, 0x3E,
                                   0x00, 0x01, 0x8B, 0x0E, 0x00, 0x01, 0x0F, 0x01, 0xE2, 0xCC}});
  EXPECT_EQ(r.vectors, std::vector<int>{3});
  EXPECT_EQ(r.at.bx, 0x0000);
  EXPECT_EQ(r.at.cx, 0x037F);
  EXPECT_EQ(r.at.dx & 0x0010, 0x0010);
}

TEST(OurCore, WrapsIpRoundTheSegmentInsideAnInstruction) {
  // JMP SHORT to FFFE, where MOV AX, imm16 takes its last byte from 0000 (the jump's EB),
  // as an 8086 reads it; then CLD (FC), INC AX, INT 3. Unicorn reads on past the segment.
  Outcome r = run_on(CpuKind::ours, {{0xEB, 0xFC, 0x40, 0xCC}, {{0xFFFE, {0xB8, 0x34}}}});
  EXPECT_EQ(r.vectors, std::vector<int>{3});
  EXPECT_EQ(r.at.ax, 0xEB35);
  EXPECT_EQ(r.at.ip, 0x04);
}

TEST(OurCore, AServiceWritingCodeThroughTheMemoryChangesWhatRuns) {
  // XOR AX, AX; CALL 0200 (INC AX; RET); INT 21h, which writes DEC AX there; CALL 0200;
  // INT 3. Every way a service writes the guest's memory, without forget_code.
  const Program program{{0x31, 0xC0, 0xE8, 0xFB, 0x01, 0xCD, 0x21, 0xE8, 0xF6, 0x01, 0xCC},
                        {{0x200, {0x40, 0xC3}}}};
  const uint32_t routine = uint32_t{code_segment} * 16 + 0x200;
  const std::pair<const char*, std::function<void(GuestMemory&)>> writes[] = {
      {"set_byte", [&](GuestMemory& m) { m.set_byte(routine, 0x48); }},
      {"set_byte at seg:off", [](GuestMemory& m) { m.set_byte(code_segment, 0x200, 0x48); }},
      {"set_word", [&](GuestMemory& m) { m.set_word(routine, 0xC348); }},
      {"set_word at seg:off", [](GuestMemory& m) { m.set_word(code_segment, 0x200, 0xC348); }},
      {"write",
       [&](GuestMemory& m) {
         const uint8_t b[] = {0x48, 0xC3};
         m.write(routine, b, 2);
       }},
      {"set_asciiz", [](GuestMemory& m) { m.set_asciiz(code_segment, 0x200, "H\xC3"); }},
  };
  for (const auto& [how, write] : writes) {
    Outcome r = run_on(CpuKind::ours, program, 0, [&](GuestMemory& m, Registers&) { write(m); });
    EXPECT_EQ(r.vectors, (std::vector<int>{0x21, 3})) << how;
    EXPECT_EQ(r.at.ax, 0x0000) << how;
    EXPECT_EQ(r.at.ip, 0x0B) << how;
  }
}

}  // namespace
}  // namespace realmode
