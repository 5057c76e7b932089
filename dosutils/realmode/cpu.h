// The x86 CPU of our PC in real mode: Unicorn (QEMU's CPU) running on the guest's
// megabyte. Every INT instruction, CPU exception and unknown opcode comes to the
// Machine's handlers; nothing a program runs reaches the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "guest_memory.h"

struct uc_struct;

namespace realmode {

namespace flag {
inline constexpr uint16_t carry = 0x0001;
inline constexpr uint16_t zero = 0x0040;
inline constexpr uint16_t sign = 0x0080;
inline constexpr uint16_t trap = 0x0100;
inline constexpr uint16_t interrupt = 0x0200;
inline constexpr uint16_t direction = 0x0400;
inline constexpr uint16_t overflow = 0x0800;
}  // namespace flag

// The registers a real-mode program and its services see.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, ip = 0, flags = 0x0202;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  static void set_high(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | v << 8); }
  static void set_low(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
  void set_ah(uint8_t v) { set_high(ax, v); }
  void set_al(uint8_t v) { set_low(ax, v); }
  void set_bh(uint8_t v) { set_high(bx, v); }
  void set_bl(uint8_t v) { set_low(bx, v); }
  void set_ch(uint8_t v) { set_high(cx, v); }
  void set_cl(uint8_t v) { set_low(cx, v); }
  void set_dh(uint8_t v) { set_high(dx, v); }
  void set_dl(uint8_t v) { set_low(dx, v); }
  bool has(uint16_t f) const { return (flags & f) != 0; }
  void set_flag(uint16_t f, bool on) { flags = static_cast<uint16_t>(on ? flags | f : flags & ~f); }
};

class Cpu {
 public:
  // Called for every INT n (software interrupts and CPU exceptions alike), with the
  // registers as they stand after the instruction; the handler changes them as needed.
  using InterruptHandler = std::function<void(uint8_t vector, Registers& r)>;
  // Called for an opcode the CPU does not know, CS:IP at the instruction. Never returns
  // into the program (the handler ends it).
  using InvalidHandler = std::function<void(Registers& r)>;

  explicit Cpu(GuestMemory& memory);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Empty when the CPU is ready, else why it is not.
  const std::string& error() const { return error_; }

  // IN and OUT instructions: the ports of the PC's devices.
  using PortIn = std::function<uint32_t(uint16_t port, int size)>;
  using PortOut = std::function<void(uint16_t port, int size, uint32_t value)>;

  void on_interrupt(InterruptHandler h) { interrupt_ = std::move(h); }
  void on_invalid(InvalidHandler h) { invalid_ = std::move(h); }
  void on_ports(PortIn in, PortOut out) {
    port_in_ = std::move(in);
    port_out_ = std::move(out);
  }

  Registers registers();
  void set_registers(const Registers& r);

  enum class Stop { slice_over, fault };
  // Runs the program from the registers' CS:IP for about `microseconds` (0: until a
  // handler stops it). `fault` says what went wrong in `fault_text()`.
  Stop run(uint64_t microseconds);
  const std::string& fault_text() const { return fault_; }
  // From inside a handler: ends run() once the handler returns.
  void stop();
  // Memory the services wrote (a file read into it, an overlay) may hold code the CPU
  // translated before: it is translated again when it runs next.
  void forget_code(uint32_t address, uint32_t count);

 private:
  static void interrupt_hook(uc_struct* uc, uint32_t intno, void* self);
  static bool invalid_hook(uc_struct* uc, void* self);
  static uint32_t in_hook(uc_struct* uc, uint32_t port, int size, void* self);
  static void out_hook(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
  static void block_hook(uc_struct* uc, uint64_t address, uint32_t size, void* self);

  GuestMemory& memory_;
  uc_struct* uc_ = nullptr;
  std::string error_;
  std::string fault_;
  InterruptHandler interrupt_;
  InvalidHandler invalid_;
  PortIn port_in_;
  PortOut port_out_;
  // The end of the slice now running (none: max), checked every few blocks.
  std::chrono::steady_clock::time_point slice_end_ = std::chrono::steady_clock::time_point::max();
  unsigned blocks_ = 0;
};

}  // namespace realmode
