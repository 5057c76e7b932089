#include "cpu.h"

#include "dos.h"
#include "fast_cpu.h"
#include "unicorn_cpu.h"

namespace realmode {

CpuKind chosen_cpu(std::string* problem) {
  return dos::cpu_core(problem) == "unicorn" ? CpuKind::unicorn : CpuKind::ours;
}

std::unique_ptr<Cpu> make_cpu(CpuKind kind, GuestMemory& memory) {
  if (kind == CpuKind::ours) return std::make_unique<FastCpu>(memory);
  return std::make_unique<UnicornCpu>(memory);
}

}  // namespace realmode
