/*
 * Turns the configured core name into a CpuKind and builds the matching Cpu; a name other than
 * "unicorn" gives our own core.
 */
#include "cpu/cpu.h"

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"
#include "platform/dos.h"

namespace realmode {

CpuKind chosen_cpu(std::string* problem) {
  return dos::cpu_core(problem) == "unicorn" ? CpuKind::unicorn : CpuKind::ours;
}

std::unique_ptr<Cpu> make_cpu(CpuKind kind, GuestMemory& memory) {
  if (kind == CpuKind::ours) return std::make_unique<FastCpu>(memory);
  return std::make_unique<UnicornCpu>(memory);
}

}  // namespace realmode
