#include "cpu/unicorn_cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>

namespace realmode {

namespace {

constexpr int register_ids[] = {UC_X86_REG_AX, UC_X86_REG_BX,   UC_X86_REG_CX, UC_X86_REG_DX,
                                UC_X86_REG_SI, UC_X86_REG_DI,   UC_X86_REG_BP, UC_X86_REG_SP,
                                UC_X86_REG_CS, UC_X86_REG_DS,   UC_X86_REG_ES, UC_X86_REG_SS,
                                UC_X86_REG_IP, UC_X86_REG_FLAGS};
constexpr int register_count = sizeof register_ids / sizeof register_ids[0];

// Where uc_emu_start would stop of itself: an address no real-mode program reaches.
constexpr uint64_t never = 0xFFFFFFFF;

}  // namespace

UnicornCpu::UnicornCpu(GuestMemory& memory) : memory_(memory) {
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
    error_ = "the CPU library cannot start";
    uc_ = nullptr;
    return;
  }
  // The megabyte, and above it the first 64 KB once more: with A20 off, FFFF:0010 and
  // beyond reach the start of memory, as on an 8086.
  uc_err e = uc_mem_map_ptr(uc_, 0, megabyte, UC_PROT_ALL, memory_.data());
  if (e == UC_ERR_OK) e = uc_mem_map_ptr(uc_, megabyte, 0x10000, UC_PROT_ALL, memory_.data());
  uc_hook h;
  if (e == UC_ERR_OK)
    e = uc_hook_add(uc_, &h, UC_HOOK_INTR, (void*)&UnicornCpu::interrupt_hook, this, 1, 0);
  if (e == UC_ERR_OK)
    e = uc_hook_add(uc_, &h, UC_HOOK_INSN_INVALID, (void*)&UnicornCpu::invalid_hook, this, 1, 0);
  if (e == UC_ERR_OK)
    e = uc_hook_add(uc_, &h, UC_HOOK_INSN, (void*)&UnicornCpu::in_hook, this, 1, 0, UC_X86_INS_IN);
  if (e == UC_ERR_OK)
    e = uc_hook_add(uc_, &h, UC_HOOK_INSN, (void*)&UnicornCpu::out_hook, this, 1, 0,
                    UC_X86_INS_OUT);
  // A slice ends at the start of a block, where CS:IP is exact. (Unicorn's own timeout
  // stops anywhere, with IP not brought up to date: the program then goes on from a
  // stale IP, an INT done twice or lost.)
  if (e == UC_ERR_OK)
    e = uc_hook_add(uc_, &h, UC_HOOK_BLOCK, (void*)&UnicornCpu::block_hook, this, 1, 0);
  // CR0 as a 386 with a 387 starts (ET), as our core has it: the library starts at 0.
  uint64_t cr0 = 0x10;
  if (e == UC_ERR_OK) e = uc_reg_write(uc_, UC_X86_REG_CR0, &cr0);
  if (e != UC_ERR_OK) error_ = std::string("the CPU library: ") + uc_strerror(e);
}

UnicornCpu::~UnicornCpu() {
  if (uc_) uc_close(uc_);
}

Registers UnicornCpu::registers() {
  uint16_t v[register_count] = {};
  void* p[register_count];
  for (int i = 0; i < register_count; ++i) p[i] = &v[i];
  uc_reg_read_batch(uc_, const_cast<int*>(register_ids), p, register_count);
  Registers r;
  r.ax = v[0], r.bx = v[1], r.cx = v[2], r.dx = v[3], r.si = v[4], r.di = v[5], r.bp = v[6];
  r.sp = v[7], r.cs = v[8], r.ds = v[9], r.es = v[10], r.ss = v[11], r.ip = v[12];
  r.flags = v[13];
  return r;
}

void UnicornCpu::set_registers(const Registers& r) {
  // Segments first, so that IP lands in the new code segment.
  uint32_t seg[] = {r.cs, r.ds, r.es, r.ss};
  uc_reg_write(uc_, UC_X86_REG_CS, &seg[0]);
  uc_reg_write(uc_, UC_X86_REG_DS, &seg[1]);
  uc_reg_write(uc_, UC_X86_REG_ES, &seg[2]);
  uc_reg_write(uc_, UC_X86_REG_SS, &seg[3]);
  uint32_t v[] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.flags};
  const int ids[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,    UC_X86_REG_SI,
                     UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP, UC_X86_REG_EFLAGS};
  for (int i = 0; i < 9; ++i) uc_reg_write(uc_, ids[i], &v[i]);
  uint32_t ip = r.ip;
  uc_reg_write(uc_, UC_X86_REG_IP, &ip);
}

void UnicornCpu::interrupt_hook(uc_struct*, uint32_t intno, void* self) {
  auto* cpu = static_cast<UnicornCpu*>(self);
  Registers r = cpu->registers();
  Registers before = r;
  if (cpu->interrupt_) cpu->interrupt_(static_cast<uint8_t>(intno), r);
  bool same = r.ax == before.ax && r.bx == before.bx && r.cx == before.cx && r.dx == before.dx &&
              r.si == before.si && r.di == before.di && r.bp == before.bp && r.sp == before.sp &&
              r.cs == before.cs && r.ds == before.ds && r.es == before.es && r.ss == before.ss &&
              r.ip == before.ip && r.flags == before.flags;
  if (!same) cpu->set_registers(r);
}

bool UnicornCpu::invalid_hook(uc_struct*, void* self) {
  auto* cpu = static_cast<UnicornCpu*>(self);
  Registers r = cpu->registers();
  if (cpu->invalid_) cpu->invalid_(r);
  return false;
}

uint32_t UnicornCpu::in_hook(uc_struct*, uint32_t port, int size, void* self) {
  auto* cpu = static_cast<UnicornCpu*>(self);
  uint32_t all = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
  return cpu->port_in_ ? cpu->port_in_(static_cast<uint16_t>(port), size) & all : all;
}

void UnicornCpu::out_hook(uc_struct*, uint32_t port, int size, uint32_t value, void* self) {
  auto* cpu = static_cast<UnicornCpu*>(self);
  if (cpu->port_out_) cpu->port_out_(static_cast<uint16_t>(port), size, value);
}

void UnicornCpu::block_hook(uc_struct* uc, uint64_t, uint32_t, void* self) {
  auto* cpu = static_cast<UnicornCpu*>(self);
  if ((++cpu->blocks_ & 0xFF) != 0) return;
  if (std::chrono::steady_clock::now() >= cpu->slice_end_) {
    cpu->stopped_ = true;
    uc_emu_stop(uc);
  }
}

Cpu::Stop UnicornCpu::run(uint64_t microseconds) {
  Registers r = registers();
  fault_.clear();
  slice_end_ = microseconds
                   ? std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds)
                   : std::chrono::steady_clock::time_point::max();
  stopped_ = false;
  uc_err e = uc_emu_start(uc_, uint64_t{r.cs} * 16 + r.ip, never, 0, 0);
  // Not stopped and no fault: Unicorn ends a run of its own only at a HLT.
  if (e == UC_ERR_OK) return stopped_ ? Stop::slice_over : Stop::halted;
  fault_ = uc_strerror(e);
  return Stop::fault;
}

void UnicornCpu::stop() {
  stopped_ = true;
  uc_emu_stop(uc_);
}

void UnicornCpu::forget_code(uint32_t address, uint32_t count) {
  if (count == 0) return;
  uint64_t begin = address, end = uint64_t{address} + count;
  uc_ctl_remove_cache(uc_, begin, std::min<uint64_t>(end, megabyte));
  if (end > megabyte) uc_ctl_remove_cache(uc_, uint64_t{0}, end - megabyte);
  // The first 64 KB are seen again above the megabyte.
  if (begin < 0x10000)
    uc_ctl_remove_cache(uc_, begin + megabyte, std::min<uint64_t>(end, 0x10000) + megabyte);
}

}  // namespace realmode
