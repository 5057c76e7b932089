// The x86 CPU of our PC in real mode, as the services see it: its registers, and the
// interface both of its cores (our own, and Unicorn's) run a program behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cpu/guest_memory.h"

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

// What runs the program: one of two CPU cores behind the same interface. Every INT
// instruction, CPU exception and unknown opcode comes to the Machine's handlers;
// nothing a program runs reaches the host.
class Cpu {
 public:
  // Called for every INT n (software interrupts and CPU exceptions alike), with the
  // registers as they stand after the instruction; the handler changes them as needed.
  using InterruptHandler = std::function<void(uint8_t vector, Registers& r)>;
  // Called for an opcode the CPU does not know, CS:IP at the instruction. Never returns
  // into the program (the handler ends it).
  using InvalidHandler = std::function<void(Registers& r)>;
  // IN and OUT instructions: the ports of the PC's devices.
  using PortIn = std::function<uint32_t(uint16_t port, int size)>;
  using PortOut = std::function<void(uint16_t port, int size, uint32_t value)>;

  Cpu() = default;
  virtual ~Cpu() = default;
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Empty when the CPU is ready, else why it is not.
  const std::string& error() const { return error_; }
  // The core's name, as `hvdos --version` shows it.
  virtual const char* name() const = 0;

  void on_interrupt(InterruptHandler h) { interrupt_ = std::move(h); }
  void on_invalid(InvalidHandler h) { invalid_ = std::move(h); }
  void on_ports(PortIn in, PortOut out) {
    port_in_ = std::move(in);
    port_out_ = std::move(out);
  }

  virtual Registers registers() = 0;
  virtual void set_registers(const Registers& r) = 0;

  enum class Stop { slice_over, halted, fault };
  // Runs the program from the registers' CS:IP for about `microseconds` (0: until a
  // handler stops it). `halted`: a HLT ran, CS:IP after it, and the CPU waits for an
  // interrupt. `fault` says what went wrong in `fault_text()`.
  virtual Stop run(uint64_t microseconds) = 0;
  const std::string& fault_text() const { return fault_; }
  // From inside a handler: ends run() once the handler returns.
  virtual void stop() = 0;
  // Memory the services wrote (a file read into it, an overlay) may hold code the CPU
  // decoded before: it is decoded again when it runs next.
  virtual void forget_code(uint32_t address, uint32_t count) = 0;

 protected:
  std::string error_;
  std::string fault_;
  InterruptHandler interrupt_;
  InvalidHandler invalid_;
  PortIn port_in_;
  PortOut port_out_;
};

enum class CpuKind { ours, unicorn };
// The core to run: HVDOS_CPU (ours, unicorn), else the machine's "cpu" setting, else
// the default. `problem` gets a line for a value that names no core.
CpuKind chosen_cpu(std::string* problem = nullptr);
std::unique_ptr<Cpu> make_cpu(CpuKind kind, GuestMemory& memory);

}  // namespace realmode
