#include "realmode/machine.h"

#include <cstdio>
#include <thread>

#include "dosrules/paths.h"
#include "platform/bios.h"
#include "realmode/program_loader.h"

namespace realmode {

volatile sig_atomic_t break_signalled = 0;

namespace {

// A slice of the program's run: the screen's frame and the timer are looked after
// between slices.
constexpr uint64_t slice_us = 15000;
constexpr auto frame = std::chrono::milliseconds(16);
constexpr double ticks_per_second = 1193182.0 / 65536.0;

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02Xh", v & 0xFF);
  return b;
}
std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

}  // namespace

Machine::Machine() {
  if (!cpu_problem.empty()) {
    error_ = cpu_problem;
    return;
  }
  if (!cpu.error().empty()) {
    error_ = cpu.error();
    return;
  }
  cpu.on_interrupt([this](uint8_t n, Registers& r) { interrupt(n, r); });
  cpu.on_invalid([this](Registers& r) {
    std::string bytes;
    for (uint16_t i = 0; i < 2; ++i) {
      if (i) bytes += ' ';
      char b[4];
      std::snprintf(b, sizeof b, "%02X", memory.byte(r.cs, static_cast<uint16_t>(r.ip + i)));
      bytes += b;
    }
    refuse("'s CPU has no such instruction",
           "ran " + bytes + " at " + hex4(r.cs) + ":" + hex4(r.ip));
  });
  cpu.on_ports([this](uint16_t p, int s) { return port_in(p, s); },
               [this](uint16_t p, int s, uint32_t v) { port_out(p, s, v); });
  set_up_low_memory();
}

void Machine::set_up_low_memory() {
  // Every vector points to its stub in the ROM segment: INT n, IRET.
  for (int n = 0; n < 256; ++n) {
    uint16_t at = stub_offset(static_cast<uint8_t>(n));
    memory.set_byte(rom_segment, at, 0xCD);
    memory.set_byte(rom_segment, static_cast<uint16_t>(at + 1), static_cast<uint8_t>(n));
    memory.set_byte(rom_segment, static_cast<uint16_t>(at + 2), 0xCF);
    memory.set_byte(rom_segment, static_cast<uint16_t>(at + 3), 0x90);
    memory.set_word(0, static_cast<uint16_t>(n * 4), at);
    memory.set_word(0, static_cast<uint16_t>(n * 4 + 2), rom_segment);
  }
  // The timer's stub calls INT 1Ch after the tick, as the BIOS does.
  for (int r = 0; r < 3; ++r) {
    uint16_t at = return_offset(static_cast<Return>(r));
    memory.set_byte(rom_segment, at, 0xCD);
    memory.set_byte(rom_segment, static_cast<uint16_t>(at + 1), 0xF0);
    memory.set_byte(rom_segment, static_cast<uint16_t>(at + 2), 0xCF);
  }
  memory.set_byte(rom_segment, 0x410, 0xCB);  // a RETF: the country table's case map
  // The CP/M-style entry of PSP:0005 wraps round to 0000:00C0, where DOS keeps a
  // far jump (over the vectors of INT 30h and 31h).
  memory.set_byte(0, 0xC0, 0xEA);
  memory.set_word(0, 0xC1, return_offset(Return::call5));
  memory.set_word(0, 0xC3, rom_segment);
  // The BIOS's date and the AT model byte.
  const char* date = "01/01/92";
  for (uint16_t i = 0; i < 8; ++i)
    memory.set_byte(rom_segment, static_cast<uint16_t>(0xFFF5 + i), static_cast<uint8_t>(date[i]));
  memory.set_byte(rom_segment, 0xFFFE, 0xFC);
  // The BIOS data area.
  uint16_t equipment = 0x0027;  // floppy drives, a math coprocessor (the 387), 80x25 colour
  equipment = static_cast<uint16_t>(equipment | 0x0040);
  if (bios::adapter() == bios::Adapter::mda)
    equipment = static_cast<uint16_t>(equipment | 0x0030);
  else
    equipment = static_cast<uint16_t>((equipment & ~0x0030) | 0x0020);
  memory.set_word(0x40, 0x10, equipment);
  memory.set_word(0x40, 0x13, 640);
  memory.set_word(0x40, 0x1A, 0x1E);  // an empty keyboard buffer
  memory.set_word(0x40, 0x1C, 0x1E);
  memory.set_word(0x40, 0x80, 0x1E);
  memory.set_word(0x40, 0x82, 0x3E);
  memory.set_byte(0x40, 0x4A, 80);
  memory.set_word(0x40, 0x4C, 4096);
  memory.set_word(0x40, 0x63, bios::adapter() == bios::Adapter::mda ? 0x3B4 : 0x3D4);
  memory.set_byte(0x40, 0x84, 24);
  memory.set_word(0x40, 0x85, bios::adapter() == bios::Adapter::mda ? 14 : 16);
  memory.set_byte(0x40, 0x87, 0x60);
  memory.set_byte(0x40, 0x89, 0x11);
  update_bios_data();
  // Our DOS's data: the list of lists' first MCB word, the DBCS table (empty).
  memory.set_word(dos_data_segment, 0x0E, first_mcb);  // list of lists at 0060:0010
  memory.set_word(dos_data_segment, 0x80, 0);
  arena.reset();
  video.take();
}

void Machine::update_bios_data() {
  memory.set_byte(0x40, 0x49, bios::video_mode());
  memory.set_byte(0x40, 0x50, static_cast<uint8_t>(bios::cursor_column()));
  memory.set_byte(0x40, 0x51, static_cast<uint8_t>(bios::cursor_row()));
  memory.set_word(0x40, 0x60, bios::adapter() == bios::Adapter::mda ? 0x0B0C : 0x0607);
  uint32_t t = ticks_since_midnight();
  memory.set_word(0x40, 0x6C, static_cast<uint16_t>(t));
  memory.set_word(0x40, 0x6E, static_cast<uint16_t>(t >> 16));
}

uint32_t Machine::ticks_since_midnight() const {
  auto now = dos::time_of_day();
  double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
  return static_cast<uint32_t>(seconds * ticks_per_second);
}

uint32_t Machine::vector(uint8_t n) const {
  return uint32_t{memory.word(0, static_cast<uint16_t>(n * 4 + 2))} << 16 |
         memory.word(0, static_cast<uint16_t>(n * 4));
}

bool Machine::ours(uint8_t n) const {
  return vector(n) == (uint32_t{rom_segment} << 16 | stub_offset(n));
}

std::optional<uint16_t> Machine::peek_key() {
  if (!keys_ahead_.empty()) return keys_ahead_.front();
  if (!bios::key_ready()) return std::nullopt;
  keys_ahead_.push_back(bios::read_key());
  idle_polls_ = 0;
  return keys_ahead_.front();
}

void Machine::idle_poll() {
  if (++idle_polls_ < 200) return;
  video.show();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (idle_polls_ > 500 && dos::key_input_ended()) bios::read_key();
}

uint16_t Machine::take_key() {
  idle_polls_ = 0;
  if (!keys_ahead_.empty()) {
    uint16_t k = keys_ahead_.front();
    keys_ahead_.pop_front();
    return k;
  }
  video.show();
  return bios::read_key();
}

void Machine::push(Registers& r, uint16_t value) {
  r.sp = static_cast<uint16_t>(r.sp - 2);
  memory.set_word(r.ss, r.sp, value);
}

uint16_t Machine::pop(Registers& r) {
  uint16_t v = memory.word(r.ss, r.sp);
  r.sp = static_cast<uint16_t>(r.sp + 2);
  return v;
}

void Machine::dispatch(uint32_t target, Registers& r, uint16_t return_cs, uint16_t return_ip) {
  push(r, r.flags);
  push(r, return_cs);
  push(r, return_ip);
  r.set_flag(flag::interrupt, false);
  r.set_flag(flag::trap, false);
  r.cs = static_cast<uint16_t>(target >> 16);
  r.ip = static_cast<uint16_t>(target);
}

void Machine::set_result_flags(Registers& r, uint16_t mask, uint16_t values) {
  r.flags = static_cast<uint16_t>((r.flags & ~mask) | (values & mask));
}

void Machine::fail(Registers& r, uint16_t code) {
  r.ax = code;
  last_error = code;
  set_result_flags(r, flag::carry, flag::carry);
}

void Machine::interrupt(uint8_t n, Registers& r) {
  // The stub of a vector: a handler of the program chained to ours, or our own vector
  // was called. Our return stubs: a handler of the program came back.
  bool at_stub = r.cs == rom_segment && r.ip == static_cast<uint16_t>(stub_offset(n) + 2);
  if (r.cs == rom_segment && n == 0xF0 && r.ip >= 0x402 && r.ip < 0x40E && !at_stub) {
    returned(static_cast<Return>((r.ip - 0x402) / 4), r);
    return;
  }
  if (!at_stub && !ours(n)) {
    // INT n of a vector the program took: its handler runs, and IRETs to the next
    // instruction. A CPU exception (divide error) returns to the faulting one.
    dispatch(vector(n), r, r.cs, r.ip);
    return;
  }
  if (!at_stub && cpu_exception(n, r)) stopped_by_exception(n, r);
  uint16_t stacked = 0;
  if (at_stub) stacked = static_cast<uint16_t>(r.sp + 4);
  if (at_stub) {
    // The caller's flags are on the stack under the return address: answer with them.
    r.flags = static_cast<uint16_t>((r.flags & ~0x0FD5) | (memory.word(r.ss, stacked) & 0x0FD5));
  }
  Registers before = r;
  entry = r;
  entry_from_stub = at_stub;
  service(n, r);
  if (at_stub && r.cs == before.cs && r.ip == before.ip && r.ss == before.ss && r.sp == before.sp) {
    // Back through the stub's IRET: the results go into the flags it pops.
    uint16_t old = memory.word(r.ss, stacked);
    memory.set_word(r.ss, stacked, static_cast<uint16_t>((old & ~0x08D5) | (r.flags & 0x08D5)));
  }
}

void Machine::service(uint8_t n, Registers& r) {
  video.show();
  switch (n) {
    case 0x00:
      bios::write_tty("\r\nDivide overflow\r\n");
      terminate(0xFF);
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x05:  // print screen: nothing to print to
      return;
    case 0x06:
      refuse("'s CPU has no such instruction", "ran one at " + hex4(r.cs) + ":" + hex4(r.ip));
    case 0x08: {  // the timer's own handler: the tick, then INT 1Ch
      update_bios_data();
      if (!ours(0x1C)) dispatch(vector(0x1C), r, r.cs, r.ip);
      return;
    }
    case 0x09:  // keyboard hardware: keys come through INT 16h here
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x1C:  // the user timer tick: nothing of ours
    case 0x28:  // DOS idle
    case 0x2A:  // network
      return;
    case 0x10:
      int10(*this, r);
      break;
    case 0x11:
      r.ax = memory.word(0x40, 0x10);
      return;
    case 0x12:
      r.ax = 640;
      return;
    case 0x13:
      hand_over("gives no raw disk access", "called INT 13h function " + hex2(r.ah()));
    case 0x15:
      int15(*this, r);
      break;
    case 0x16:
      int16(*this, r);
      break;
    case 0x19:
      refuse("does not restart", "asked to restart the PC (INT 19h)");
    case 0x1A:
      int1a(*this, r);
      break;
    case 0x1B:  // Ctrl-Break's default handler: DOS sees it at its next call
      break_pending = true;
      return;
    case 0x20:
      if (end_loaded_child(r, 0)) break;
      terminate(0);
    case 0x21:
      int21(*this, r);
      break;
    case 0x23:  // the default Ctrl-C handler ends the program
      terminate(0, dos::Termination::ctrl_c);
    case 0x24:  // called by the program itself: fail
      r.set_al(3);
      return;
    case 0x25:
      hand_over("gives no raw disk access", "called INT 25h (disk read)");
    case 0x26:
      hand_over("gives no raw disk access", "called INT 26h (disk write)");
    case 0x27:
      refuse("runs no resident programs", "asked to stay resident (INT 27h)");
    case 0x29: {  // fast console output
      char c = static_cast<char>(r.al());
      dos::write(1, &c, 1);
      break;
    }
    case 0x2F:
      int2f(*this, r);
      break;
    case 0x33:  // no mouse driver
      if (r.ax == 0) r.ax = 0;
      return;
    case 0x75:
      // The coprocessor reported an unmasked exception. The AT's BIOS passes it on to
      // INT 02h, where an 8087's came, and with nothing there goes back to the program.
      if (!ours(0x02)) dispatch(vector(0x02), r, r.cs, r.ip);
      return;
    case 0x67:
      hand_over("has no EMS memory", "called INT 67h function " + hex2(r.ah()));
    default:
      unanswered(n, r);
  }
  video.take();
  update_bios_data();
}

bool Machine::cpu_exception(uint8_t n, const Registers& r) const {
  // An INT instruction lands here with CS:IP after itself; an exception of the CPU
  // with CS:IP at (or, as the CPU library reports it, a little before) the instruction
  // that caused it, which would run again and fault again if the program went on. The
  // divide error has its own end, and the single-step trap comes after its instruction.
  if (n == 0x00 || n == 0x01) return false;
  if (n == 0x75) return false;  // IRQ 13: the coprocessor's error line, a device's interrupt
  auto before = [&](uint16_t back) {
    return memory.byte(r.cs, static_cast<uint16_t>(r.ip - back));
  };
  if (before(2) == 0xCD && before(1) == n) return false;  // INT n
  if (n == 0x03 && before(1) == 0xCC) return false;       // INT3
  if (n == 0x04 && before(1) == 0xCE) return false;       // INTO
  return true;
}

void Machine::stopped_by_exception(uint8_t n, const Registers& r) {
  std::string at = hex4(r.cs) + ":" + hex4(r.ip);
  if (n == 0x06) refuse("'s CPU has no such instruction", "ran one at " + at);
  std::string what;
  switch (n) {
    case 0x05:
      what = "a BOUND range fault";
      break;
    case 0x07:
      what = "a no-coprocessor fault";
      break;
    case 0x08:
      what = "a double fault";
      break;
    case 0x0C:
      what = "a stack fault";
      break;
    case 0x0D:
      what = "a general protection fault";
      break;
    case 0x0E:
      what = "a page fault";
      break;
    case 0x10:
      what = "a coprocessor error";
      break;
    case 0x11:
      what = "an alignment fault";
      break;
    default:
      what = "CPU exception " + hex2(n);
  }
  refuse("'s CPU stopped", "hit " + what + " at " + at);
}

void Machine::unanswered(uint8_t n, const Registers& r) {
  std::string what = "called INT " + hex2(n);
  if (n == 0x10 || n == 0x21 || n == 0x16 || n == 0x15 || n == 0x1A || n == 0x2F)
    what += " function " + hex2(r.ah());
  if (n == 0x21 && r.ah() == 0x44) what += " subfunction " + hex2(r.al());
  refuse("does not answer this service", what);
}

void Machine::terminate(uint8_t code, dos::Termination how) {
  video.show();
  dos::exit(code, how);
}

void Machine::say_refusal(const std::string& lacks, const std::string& asked) {
  video.show();
  // The cursor shown again, so the terminal is as the program found it.
  bios::Registers shape;
  shape.ax = 0x0100;
  shape.cx = bios::adapter() == bios::Adapter::mda ? 0x0B0C : 0x0607;
  bios::int10(shape);
  if (bios::cursor_column() != 0) bios::write_tty("\r\n");
  std::string space = lacks.rfind("'", 0) == 0 ? "" : " ";
  dos::tell_user("This PC" + space + lacks + ": " + program_name + " " + asked);
}

void Machine::refuse(const std::string& lacks, const std::string& asked) {
  say_refusal(lacks, asked);
  dos::exit(0xFF, dos::Termination::critical_abort);
}

void Machine::hand_over(const std::string& lacks, const std::string& asked) {
  switch (dos::dosbox_use()) {
    case dos::DosboxUse::off:
      refuse(lacks, asked);
    case dos::DosboxUse::missing:
      say_refusal(lacks, asked);
      dos::tell_dosbox_missing();
      dos::exit(0xFF, dos::Termination::critical_abort);
    case dos::DosboxUse::ready:
      break;
  }
  say_refusal(lacks, asked);
  const bool listed = dos::list_for_dosbox(program_path, asked) == dos::Error::none;
  if (changed_files_) {
    // Started again, it would do once more what it did already.
    dos::tell_user(program_name +
                   (listed ? " changed files already: it runs in DOSBox from its next start"
                           : " changed files already; the list of DOSBox programs could not "
                             "be written"));
    dos::exit(0xFF, dos::Termination::critical_abort);
  }
  bios::write_tty(program_name + " starts again in DOSBox\r\n");
  auto word = dos::run_in_dosbox(program_path, tail_);
  if (!word) {
    dos::tell_user("DOSBox did not run " + program_name + ": " + word.error());
    dos::exit(0xFF, dos::Termination::critical_abort);
  }
  dos::exit(static_cast<uint8_t>(*word));
}

void Machine::ctrl_c(Registers& r) {
  break_pending = false;
  bios::write_tty("^C\r\n");
  if (ours(0x23)) terminate(0, dos::Termination::ctrl_c);
  Pending p;
  p.entry = entry;
  p.from_stub = entry_from_stub;
  p.sp = r.sp;
  // The handler runs with the registers of the call; IRET brings it back to us.
  Registers call = entry;
  call.sp = r.sp;
  call.ss = r.ss;
  dispatch(vector(0x23), call, rom_segment, return_offset(Return::break_handler));
  p.sp = static_cast<uint16_t>(call.sp + 6);
  break_calls_.push_back(p);
  r = call;
}

bool Machine::break_during_wait(Registers& r, bool call_again) {
  break_signalled = 0;
  break_pending = true;
  if (ours(0x1B)) return false;
  Registers call = call_again ? entry : r;
  call.sp = r.sp;
  call.ss = r.ss;
  dispatch(vector(0x1B), call, call_again ? entry.cs : r.cs,
           call_again ? static_cast<uint16_t>(entry.ip - 2) : r.ip);
  r = call;
  return true;
}

void Machine::critical_error(Registers& r, uint8_t drive, bool writing) {
  Pending p;
  p.entry = entry;
  p.from_stub = entry_from_stub;
  Registers call = entry;
  // AH: a disk error, retry, fail and ignore allowed, reading or writing; AL the drive;
  // DI the error (2: drive not ready); BP:SI the device header (none: zeros).
  call.ax = static_cast<uint16_t>((0x38 | (writing ? 0x01 : 0x00)) << 8 | drive);
  call.di = 0x0002;
  call.bp = dos_data_segment;
  call.si = 0x0100;
  call.sp = r.sp;
  call.ss = r.ss;
  dispatch(vector(0x24), call, rom_segment, return_offset(Return::critical_handler));
  p.sp = static_cast<uint16_t>(call.sp + 6);
  critical_calls_.push_back(p);
  r = call;
}

void Machine::returned(Return which, Registers& r) {
  auto restart = [&](const Pending& p, Registers regs) {
    // The INT 21h instruction (or our stub's) runs again.
    regs.cs = p.entry.cs;
    regs.ip = static_cast<uint16_t>(p.entry.ip - 2);
    r = regs;
  };
  switch (which) {
    case Return::break_handler: {
      if (break_calls_.empty()) unanswered(0x23, r);
      Pending p = break_calls_.back();
      break_calls_.pop_back();
      if (r.sp != p.sp) {
        // RETF: the flags are still on the stack; CF set ends the program.
        if (r.has(flag::carry)) terminate(0, dos::Termination::ctrl_c);
        r.sp = static_cast<uint16_t>(r.sp + 2);
      }
      Registers regs = r;
      regs.flags = p.entry.flags;
      restart(p, regs);
      return;
    }
    case Return::critical_handler: {
      if (critical_calls_.empty()) unanswered(0x24, r);
      Pending p = critical_calls_.back();
      critical_calls_.pop_back();
      uint8_t action = r.al();
      if (action == 1) {
        restart(p, p.entry);
        return;
      }
      if (action == 2) terminate(0, dos::Termination::critical_abort);
      // Ignore or fail: the call fails with "fail on INT 24h".
      Registers regs = p.entry;
      regs.sp = p.sp;
      regs.ax = static_cast<uint16_t>(dos::Error::fail_on_int24);
      last_error = regs.ax;
      regs.set_flag(flag::carry, true);
      if (p.from_stub) {
        uint16_t at = static_cast<uint16_t>(regs.sp + 4);
        memory.set_word(regs.ss, at, static_cast<uint16_t>(memory.word(regs.ss, at) | flag::carry));
      }
      r = regs;
      return;
    }
    case Return::call5:
      refuse("does not answer this service", "used the CP/M call entry (PSP:0005)");
  }
}

uint32_t Machine::port_in(uint16_t port, int) {
  switch (port) {
    case 0x3DA:
    case 0x3BA:
      return bios::in_port(0x3DA);
    case 0x40: {  // the timer's counter, running down at 1.19 MHz
      if (pit_latched_) {
        uint8_t b = pit_latched_ == 2 ? static_cast<uint8_t>(pit_latch_)
                                      : static_cast<uint8_t>(pit_latch_ >> 8);
        --pit_latched_;
        return b;
      }
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - started_)
                    .count();
      return static_cast<uint8_t>(0xFFFF -
                                  static_cast<uint64_t>(ns * 1193182 / 1000000000) % 65536);
    }
    case 0x61:
      return 0x20;
    case 0x3D5:
    case 0x3B5:
      if (crtc_index_ == 0x0E)
        return static_cast<uint8_t>((bios::cursor_row() * 80 + bios::cursor_column()) >> 8);
      if (crtc_index_ == 0x0F)
        return static_cast<uint8_t>(bios::cursor_row() * 80 + bios::cursor_column());
      return 0;
    default:
      return 0xFF;
  }
}

void Machine::port_out(uint16_t port, int size, uint32_t value) {
  switch (port) {
    case 0x43:  // latch the counter
      if ((value & 0xC0) == 0 && (value & 0x30) == 0) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - started_)
                      .count();
        pit_latch_ = static_cast<uint16_t>(
            0xFFFF - static_cast<uint64_t>(ns * 1193182 / 1000000000) % 65536);
        pit_latched_ = 2;
      }
      return;
    case 0x3D4:
    case 0x3B4:
      crtc_index_ = static_cast<uint8_t>(value);
      if (size == 2) port_out(static_cast<uint16_t>(port + 1), 1, value >> 8);
      return;
    case 0x3D5:
    case 0x3B5:
      if (crtc_index_ == 0x0E || crtc_index_ == 0x0F) {
        crtc_cursor_ = crtc_index_ == 0x0E
                           ? static_cast<uint16_t>((crtc_cursor_ & 0xFF) | (value & 0xFF) << 8)
                           : static_cast<uint16_t>((crtc_cursor_ & 0xFF00) | (value & 0xFF));
        if (crtc_cursor_ < 80 * 25) {
          video.show();
          bios::set_cursor(crtc_cursor_ / 80, crtc_cursor_ % 80);
        }
      }
      return;
    default:
      // A sound card's ports (Sound Blaster 220h-22Fh, AdLib 388h-38Bh, the MIDI port
      // 330h-331h, the Gravis 240h-24Fh): the program means to play through it.
      if ((port >= 0x220 && port <= 0x22F) || (port >= 0x388 && port <= 0x38B) || port == 0x330 ||
          port == 0x331 || (port >= 0x240 && port <= 0x24F)) {
        char b[8];
        std::snprintf(b, sizeof b, "%03Xh", port);
        hand_over("has no sound card", std::string("wrote to port ") + b);
      }
      return;  // the PIC's end of interrupt, the speaker, palettes: nothing to do
  }
}

void Machine::between_slices() {
  auto now = std::chrono::steady_clock::now();
  if (now - last_frame_ >= frame) {
    video.show();
    last_frame_ = now;
    // A glance at the keyboard, as its interrupt would: Ctrl-Break (and the disk
    // hotkeys) act even while the program computes; other keys wait where they are.
    if (keys_ahead_.empty()) bios::key_ready();
  }
  Registers r = cpu.registers();
  bool changed = false;
  if (int breaks = break_signalled) {
    break_signalled = 0;
    // Seen here, while the program computes: the break word a later key wait would
    // give is the same Ctrl-Break, so it goes.
    bios::set_break_key(false);
    bios::set_break_key(true);
    if (break_pending || breaks > 1) {
      // A second Ctrl-Break before DOS saw the first: the program ends at once.
      video.show();
      bios::write_tty("^C\r\n");
      terminate(0, dos::Termination::ctrl_c);
    }
    if (!ours(0x1B)) {
      dispatch(vector(0x1B), r, r.cs, r.ip);
      changed = true;
    }
    break_pending = true;
  }
  // The timer: 18.2 ticks a second to a program that hooked INT 08h or 1Ch, one tick
  // at a time; ticks it could not take (interrupts off) are caught up only a little.
  double elapsed = std::chrono::duration<double>(now - started_).count();
  uint64_t due = static_cast<uint64_t>(elapsed * ticks_per_second);
  if (due > ticks_delivered_) {
    update_bios_data();
    if (ours(0x08) && ours(0x1C)) {
      ticks_delivered_ = due;
    } else if (!changed && r.has(flag::interrupt)) {
      dispatch(ours(0x08) ? vector(0x1C) : vector(0x08), r, r.cs, r.ip);
      changed = true;
      ++ticks_delivered_;
      if (due - ticks_delivered_ > 2) ticks_delivered_ = due - 1;
    }
  }
  if (changed) cpu.set_registers(r);
}

uint16_t Machine::run(const std::string& program, const std::string& tail) {
  program_path = program;
  program_name = dos::file_part(program);
  tail_ = tail;
  auto h = dos::open(program, dos::Access::read);
  if (!h) return static_cast<uint16_t>(h.error());
  LoadRequest request;
  for (;;) {
    uint8_t buffer[65536];
    auto n = dos::read(*h, buffer, sizeof buffer);
    if (!n) {
      dos::close(*h);
      return static_cast<uint16_t>(n.error());
    }
    if (*n == 0) break;
    request.image.insert(request.image.end(), buffer, buffer + *n);
    if (request.image.size() > 2 * megabyte) break;
  }
  dos::close(*h);
  request.program_path = program;
  request.environment = dos::environment();
  request.tail = tail;
  request.drive_exists = [](int d) { return dos::drive_exists(d); };
  // The program is loaded into the memory its parent left free.
  if (auto given = dos::memory_given()) arena.limit(*given);
  LoadResult loaded = load_program(memory, arena, request);
  if (loaded.error) return loaded.error;
  psp = loaded.psp;
  dta_segment = psp;
  dta_offset = 0x80;
  handles.open_standard();
  bios::set_break_handler([] { break_signalled = break_signalled + 1; });
  // A key wait that Ctrl-Break interrupts gives the BIOS's break word (0000h), as the
  // keyboard interrupt leaves it in the buffer: a program waiting for a key sees it.
  bios::set_break_key(true);
  cpu.set_registers(loaded.registers);
  last_frame_ = std::chrono::steady_clock::now();
  started_ = last_frame_;
  for (;;) {
    Cpu::Stop stop = cpu.run(slice_us);
    if (stop == Cpu::Stop::fault) {
      Registers r = cpu.registers();
      refuse("has only the first megabyte of memory",
             "stopped at " + hex4(r.cs) + ":" + hex4(r.ip) + " (" + cpu.fault_text() + ")");
    }
    if (stop == Cpu::Stop::halted) {
      // HLT: the CPU waits for the next interrupt.
      if (!cpu.registers().has(flag::interrupt))
        refuse("cannot wake a halted CPU", "halted with interrupts off");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    between_slices();
  }
}

}  // namespace realmode
