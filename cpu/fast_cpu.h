// Our own x86 core for real mode: an interpreter working straight on the guest's
// megabyte, with the 8086/186/286 instruction set, the 386's operand and address size
// prefixes, its 32-bit registers, FS and GS, and its flags computed only when read; a 387
// beside it (x87.h).
// INT n, CPU exceptions, unknown opcodes and ports go to the same handlers as on
// Unicorn's core, with the same registers.
#pragma once

#include <chrono>

#include "cpu/cpu.h"
#include "cpu/x87.h"

namespace realmode {

class FastCpu final : public Cpu {
 public:
  explicit FastCpu(GuestMemory& memory);

  const char* name() const override { return "ours"; }
  Registers registers() override;
  void set_registers(const Registers& r) override;
  Stop run(uint64_t microseconds) override;
  void stop() override { stop_ = true; }
  // Nothing is kept decoded: every instruction is read from memory as it runs.
  void forget_code(uint32_t, uint32_t) override {}

  enum class Lazy : uint8_t { none, add, adc, sub, sbb, logic, inc, dec };

 private:
  friend struct Exec;
  uint32_t flags();  // EFLAGS with the arithmetic flags brought up to date
  void set_flags(uint32_t f);

  uint8_t* mem_;
  uint32_t r_[8] = {};
  uint16_t seg_[6] = {};  // ES, CS, SS, DS, FS, GS
  uint32_t ip_ = 0;
  uint32_t eflags_ = 0x0202;
  // The last arithmetic operation: the flags it set are worked out from it when read.
  Lazy lazy_ = Lazy::none;
  uint8_t lazy_bits_ = 16;
  uint32_t lazy_a_ = 0, lazy_b_ = 0, lazy_res_ = 0;
  // The control registers: CR0 as a 386 with a 387 starts (ET), CR2-CR4.
  uint32_t cr_[5] = {0x00000010, 0, 0, 0, 0};
  X87 fpu_;
  bool stop_ = false;
};

}  // namespace realmode
