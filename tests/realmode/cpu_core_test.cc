// What both x86 cores must do alike around the instructions themselves: code that
// rewrites itself runs as rewritten, a slice ends a loop with interrupts off, INT n
// and the CPU's own exceptions reach the handler with CS:IP where the PC has them, and
// an unknown opcode reaches the invalid-opcode handler at the instruction, and the
// coprocessor's probes find a 387.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode {
namespace {

constexpr uint16_t code_segment = 0x1000;

struct Outcome {
  std::vector<int> vectors;  // -1: the invalid-opcode handler
  Registers at;              // the registers the last handler saw
  Registers end;
  Cpu::Stop stop;
};

// Runs `code` at 1000:0000 (DS and ES the same, SS:SP at 2000:FFFE) until an
// interrupt other than INT 21h or the invalid-opcode handler stops it, or a slice of `us`
// microseconds ends.
Outcome run_on(CpuKind kind, const std::vector<uint8_t>& code, uint64_t us = 0) {
  GuestMemory memory;
  auto cpu = kind == CpuKind::ours ? std::unique_ptr<Cpu>(new FastCpu(memory))
                                   : std::unique_ptr<Cpu>(new UnicornCpu(memory));
  Outcome out;
  cpu->on_interrupt([&](uint8_t n, Registers& r) {
    out.vectors.push_back(n);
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
  memory.write(uint32_t{code_segment} * 16, code.data(), static_cast<uint32_t>(code.size()));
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
  std::vector<uint8_t> code;
  std::vector<int> vectors;
  uint16_t ax;  // AX at the last handler
  uint16_t ip;  // IP at the last handler
};

const Case cases[] = {
    // MOV BYTE [0009], 02; JMP SHORT +0 (patched to +2); INC AX; INC AX; INC AX; INT 3:
    // the jump runs with the displacement just stored.
    {"a patched jump",
     {0xC6, 0x06, 0x06, 0x00, 0x02, 0xEB, 0x00, 0x40, 0x40, 0x40, 0xCC},
     {3},
     0x0001,
     11},
    // CX=3; loop: ADD AX, imm16 (imm at 0006); INC WORD [0006]; LOOP loop; INT 3: the
    // immediate grows by one each time round: 10h + 11h + 12h.
    {"a loop rewriting its own immediate",
     {0xB9, 0x03, 0x00, 0x05, 0x10, 0x00, 0xFF, 0x06, 0x04, 0x00, 0xE2, 0xF7, 0xCC},
     {3},
     0x0033,
     13},
    // REP STOSB over the code that follows: the bytes stored (INC AX, 40h) run.
    {"code stored over the code ahead",
     {0xB0, 0x40, 0xBF, 0x0A, 0x00, 0xB9, 0x03, 0x00, 0xF3, 0xAA, 0x90, 0x90, 0x90, 0xCC},
     {3},
     0x0043,
     14},
    // INT 21h reaches the handler after the instruction.
    {"INT n", {0xB4, 0x30, 0xCD, 0x21, 0xCC}, {0x21, 3}, 0x3000, 5},
    // DIV BL by zero: INT 0 with IP at the DIV.
    {"a divide error", {0xB8, 0x34, 0x12, 0xB3, 0x00, 0xF6, 0xF3, 0xCC}, {0}, 0x1234, 5},
    // SYSENTER in real mode: a general protection fault at the instruction.
    {"SYSENTER", {0x90, 0x0F, 0x34, 0xCC}, {0x0D}, 0x0000, 1},
    // 0F FF: no such instruction; the handler sees it at its first byte.
    {"an unknown opcode", {0x90, 0x0F, 0xFF, 0xCC}, {-1}, 0x0000, 1},
};

class CpuCore : public testing::TestWithParam<CpuKind> {};

TEST_P(CpuCore, RunsAsThePcDoes) {
  for (const Case& c : cases) {
    Outcome r = run_on(GetParam(), c.code);
    EXPECT_EQ(r.vectors, c.vectors) << c.name;
    EXPECT_EQ(r.at.ax, c.ax) << c.name;
    EXPECT_EQ(r.at.ip, c.ip) << c.name;
    EXPECT_EQ(r.at.cs, code_segment) << c.name;
  }
}

TEST_P(CpuCore, ASliceEndsALoopWithInterruptsOff) {
  // CLI; JMP $
  Outcome r = run_on(GetParam(), {0xFA, 0xEB, 0xFE}, 2000);
  EXPECT_EQ(r.stop, Cpu::Stop::slice_over);
  EXPECT_TRUE(r.vectors.empty());
  EXPECT_EQ(r.end.ip, 1);
  EXPECT_FALSE(r.end.has(flag::interrupt));
}

INSTANTIATE_TEST_SUITE_P(Cores, CpuCore, testing::Values(CpuKind::ours, CpuKind::unicorn),
                         [](const testing::TestParamInfo<CpuKind>& i) {
                           return std::string(i.param == CpuKind::ours ? "Ours" : "Unicorn");
                         });

TEST_P(CpuCore, HasA387ThatTheProbesFind) {
  // MOV AX, 5A5A; FNINIT; FNSTSW AX; MOV BX, AX; FNSTCW [0100]; MOV CX, [0100]; SMSW DX;
  // INT 3: a status word of 0, the control word 037Fh, and ET in the machine status word.
  Outcome r = run_on(GetParam(), {0xB8, 0x5A, 0x5A, 0xDB, 0xE3, 0xDF, 0xE0, 0x89, 0xC3, 0xD9, 0x3E,
                                  0x00, 0x01, 0x8B, 0x0E, 0x00, 0x01, 0x0F, 0x01, 0xE2, 0xCC});
  EXPECT_EQ(r.vectors, std::vector<int>{3});
  EXPECT_EQ(r.at.bx, 0x0000);
  EXPECT_EQ(r.at.cx, 0x037F);
  EXPECT_EQ(r.at.dx & 0x0010, 0x0010);
}

}  // namespace
}  // namespace realmode
