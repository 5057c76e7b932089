// The CPU core on Unicorn (QEMU's CPU), running on the guest's megabyte: the oracle
// our own core is measured against, and the one to fall back to.
#pragma once

#include <chrono>

#include "cpu/cpu.h"

struct uc_struct;

namespace realmode {

class UnicornCpu final : public Cpu {
 public:
  explicit UnicornCpu(GuestMemory& memory);
  ~UnicornCpu() override;

  const char* name() const override { return "unicorn"; }
  Registers registers() override;
  void set_registers(const Registers& r) override;
  Stop run(uint64_t microseconds) override;
  void stop() override;
  void forget_code(uint32_t address, uint32_t count) override;

 private:
  static void interrupt_hook(uc_struct* uc, uint32_t intno, void* self);
  static bool invalid_hook(uc_struct* uc, void* self);
  static uint32_t in_hook(uc_struct* uc, uint32_t port, int size, void* self);
  static void out_hook(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
  static void block_hook(uc_struct* uc, uint64_t address, uint32_t size, void* self);

  GuestMemory& memory_;
  uc_struct* uc_ = nullptr;
  // The end of the slice now running (none: max), checked every few blocks.
  std::chrono::steady_clock::time_point slice_end_ = std::chrono::steady_clock::time_point::max();
  unsigned blocks_ = 0;
  bool stopped_ = false;  // the slice's end or a handler stopped the run
};

}  // namespace realmode
