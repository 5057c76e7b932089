/*
 * Puts the same registers and bytes through two cores and gathers what each did into an Outcome.
 * While a core runs, its handlers fill in the vectors, the registers at the vector and the port
 * writes; run() clears these first and adds the stop reason, fault text and final registers
 * afterwards. A caller places code with write() or load(), calls run(), then compares the outcomes
 * and asks memory_difference() about the memories.
 */
#include "tests/realmode/coretest/core_pair.h"

#include <cstdio>
#include <cstring>

namespace realmode::coretest {

CorePair::CorePair() {
  renew();
}

void CorePair::renew() {
  ours_.reset();
  ours_ = std::make_unique<FastCpu>(ours_memory_);
  handlers(ours_.get());
  unicorn_.reset();
  unicorn_ = std::make_unique<UnicornCpu>(unicorn_memory_);
  handlers(unicorn_.get());
}

void CorePair::handlers(Cpu* c) {
  // While ours_ is being set up, unicorn_ is still null or the previous core, so the comparison
  // picks ours_out_. The callbacks keep a pointer into this object, which must therefore stay at
  // its address.
  Outcome* o = c == unicorn_.get() ? &unicorn_out_ : &ours_out_;
  c->on_interrupt([o, c](uint8_t n, Registers& r) {
    o->vectors.push_back(n);
    o->at_vector = r;
    c->stop();
  });
  c->on_invalid([o, c](Registers& r) {
    o->vectors.push_back(-1);
    o->at_vector = r;
    c->stop();
  });
  c->on_ports([](uint16_t port,
                 int size) { return (uint32_t{port} * 0x9E3779B1u) ^ static_cast<uint32_t>(size); },
              [o](uint16_t port, int size, uint32_t value) {
                // A one-byte write of 41h to port 3F8h is recorded as 0x3F80100000041.
                o->outs.push_back(uint64_t{port} << 40 | uint64_t(size) << 32 | value);
              });
}

void CorePair::write(uint32_t at, const Bytes& b) {
  ours_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
  unicorn_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
  ours_->forget_code(at, static_cast<uint32_t>(b.size()));
  unicorn_->forget_code(at, static_cast<uint32_t>(b.size()));
}

void CorePair::load(const uint8_t* image) {
  std::memcpy(ours_memory_.data(), image, megabyte);
  std::memcpy(unicorn_memory_.data(), image, megabyte);
  ours_->forget_code(0, megabyte);
  unicorn_->forget_code(0, megabyte);
}

void CorePair::run(const Registers& r, Outcome& ours, Outcome& unicorn, uint64_t microseconds,
                   uint64_t unicorn_microseconds) {
  // Cleared in place, since the handlers point at these two members.
  ours_out_ = {}, unicorn_out_ = {};
  ours_->set_registers(r);
  unicorn_->set_registers(r);
  ours_out_.stop = ours_->run(microseconds);
  unicorn_out_.stop = unicorn_->run(unicorn_microseconds ? unicorn_microseconds : microseconds);
  ours_out_.fault = ours_->fault_text();
  unicorn_out_.fault = unicorn_->fault_text();
  ours_out_.regs = ours_->registers();
  unicorn_out_.regs = unicorn_->registers();
  ours = ours_out_, unicorn = unicorn_out_;
}

long CorePair::memory_difference(uint32_t from, bool resync_after) {
  const uint8_t* a = ours_memory_.data();
  const uint8_t* b = unicorn_memory_.data();
  // The bound comes first, or the length would wrap below zero. A nonzero memcmp guarantees that
  // the unbounded loop below finds a byte. On -1 nothing is copied, even if bytes below `from`
  // differ.
  if (from >= megabyte || std::memcmp(a + from, b + from, megabyte - from) == 0) return -1;
  long at = from;
  while (a[at] == b[at]) ++at;
  if (resync_after) resync();
  return at;
}

void CorePair::resync() {
  std::memcpy(ours_memory_.data(), unicorn_memory_.data(), megabyte);
  // Only our memory changed, so only our core has decoded code to drop.
  ours_->forget_code(0, megabyte);
}

bool divide_error(const Outcome& ours, const Outcome& unicorn) {
  return ours.vectors == std::vector<int>{0} && ours.at_vector.ip == unicorn.regs.ip &&
         (unicorn.vectors.empty() || unicorn.vectors == std::vector<int>{8});
}

std::string show(const Registers& r) {
  char t[200];
  std::snprintf(t, sizeof t,
                "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X "
                "CS=%04X DS=%04X ES=%04X SS=%04X IP=%04X FL=%04X",
                r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.cs, r.ds, r.es, r.ss, r.ip,
                r.flags);
  return t;
}

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  // Two digits, a space and the terminator.
  char t[4];
  for (size_t i = 0; i < n; ++i) std::snprintf(t, sizeof t, "%02X ", b[i]), s += t;
  return s;
}

std::string saves_differ(const uint8_t* sa, const uint8_t* sb, bool codes_undefined) {
  uint16_t swa, swb;
  std::memcpy(&swa, sa + 2, 2), std::memcpy(&swb, sb + 2, 2);
  // Bits 11 to 13, the x87 stack top, are in neither mask and so are compared either way.
  uint16_t left_out = codes_undefined ? 0xC7FF : 0x82FF;
  bool same = std::memcmp(sa, sb, 2) == 0 && std::memcmp(sa + 4, sb + 4, 2) == 0 &&
              (swa & ~left_out) == (swb & ~left_out) && std::memcmp(sa + 14, sb + 14, 80) == 0;
  if (same) return "";
  return "\n  saved ours    " + hex(sa, save_size) + "\n  saved unicorn " + hex(sb, save_size);
}

void align_save_addresses(uint8_t* ours, const uint8_t* unicorn) {
  std::memcpy(ours + 6, unicorn + 6, 8);
}

}  // namespace realmode::coretest
