// Our x86 core and Unicorn's side by side, on two memories that start the same, with
// the same handlers: every INT n, CPU exception and unknown opcode stops the core that
// met it, a port read answers from the port's number, a port write is recorded. What the
// two must agree on after a run, and where they may differ (the documented gaps of
// Unicorn's core, and what Intel leaves undefined), is said here once, for the
// differential tests and the fuzz target alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode::coretest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
                          OF = 0x0800;

// What one core did in a run.
struct Outcome {
  Registers regs;            // after the run
  std::vector<int> vectors;  // the interrupts seen (-1: the invalid-opcode handler)
  Registers at_vector;       // the registers the last handler saw
  Cpu::Stop stop = Cpu::Stop::slice_over;
  std::string fault;
  // Port writes: port << 40 | size << 32 | value.
  std::vector<uint64_t> outs;
};

class CorePair {
 public:
  CorePair();
  const std::string& error() const { return unicorn_->error(); }
  GuestMemory& ours_memory() { return ours_memory_; }
  GuestMemory& unicorn_memory() { return unicorn_memory_; }
  Cpu& ours() { return *ours_; }
  Cpu& unicorn() { return *unicorn_; }

  // The same bytes into both memories, the code decoded from them forgotten.
  void write(uint32_t at, const Bytes& b);
  // Both memories become `image` (a megabyte), nothing decoded kept.
  void load(const uint8_t* image);
  // Both cores made anew: nothing either decoded or allocated before is kept. (Unicorn's
  // translations of code that changed while it ran are not all dropped by forget_code
  // over the whole megabyte: a run after such a run may go through stale code.)
  void renew();
  // Both from the same registers, for `microseconds` each (0: until a handler stops
  // them).
  void run(const Registers& r, Outcome& ours, Outcome& unicorn, uint64_t microseconds = 0,
           uint64_t unicorn_microseconds = 0);
  // Where the memories differ first (-1: nowhere), from `from` on; makes them the same
  // again when `resync`.
  long memory_difference(uint32_t from = 0, bool resync = true);
  void resync();

 private:
  GuestMemory ours_memory_, unicorn_memory_;
  std::unique_ptr<FastCpu> ours_;
  std::unique_ptr<UnicornCpu> unicorn_;
  void handlers(Cpu* c);
  Outcome ours_out_, unicorn_out_;
};

// The vectors of a divide error as the two cores report it: ours INT 0 at the
// instruction; Unicorn stops there without calling the handler, or reports a double
// fault (INT 8), though a PC's vectors are set up. Then only memory is compared.
bool divide_error(const Outcome& ours, const Outcome& unicorn);

// The registers as one line, and bytes in hex.
std::string show(const Registers& r);
std::string hex(const uint8_t* b, size_t n);
inline std::string hex(const Bytes& b) {
  return hex(b.data(), b.size());
}

// An FNSAVE image in real mode's 16-bit layout, and what of it is compared: the control
// word, the tags, the status word without its exception flags, SF, ES, B and C1
// (Unicorn's x87 raises no exception flag but the zero divide's, and sets C1 never), and
// C0, C2, C3 when `codes_undefined`; the eight registers (x87_differential_test.cc holds
// the same rules, form by form). Not the
// instruction's and operand's addresses, which Unicorn stores as protected mode's offset
// and selector. Empty when they agree, else both images.
inline constexpr int save_size = 94;
std::string saves_differ(const uint8_t* ours, const uint8_t* unicorn, bool codes_undefined);
// The save's bytes that are not compared at all (its addresses), made the same in both.
void align_save_addresses(uint8_t* ours, const uint8_t* unicorn);

}  // namespace realmode::coretest
