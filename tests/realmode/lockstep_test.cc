// Our x86 core against Unicorn's on whole DOS programs, instruction by instruction: each
// program runs with the trap flag set, so that both cores stop after every instruction,
// and the registers must agree at each stop, the megabyte every few stops. The services
// are a few fixed answers (DOS 5, every write taken, no error), the same on both, which
// is all these programs need to go on computing the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode {
namespace {

constexpr uint16_t psp = 0x1000;

std::string show(const Registers& r) {
  char t[200];
  std::snprintf(t, sizeof t,
                "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X "
                "CS=%04X DS=%04X ES=%04X SS=%04X IP=%04X FL=%04X",
                r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.cs, r.ds, r.es, r.ss, r.ip,
                r.flags);
  return t;
}

struct Side {
  GuestMemory memory;
  std::unique_ptr<Cpu> cpu;
  int last = -1;
  Registers at;
};

void lockstep(const std::string& file, int steps) {
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  Side ours, unicorn;
  ours.cpu = std::make_unique<FastCpu>(ours.memory);
  unicorn.cpu = std::make_unique<UnicornCpu>(unicorn.memory);
  for (Side* s : {&ours, &unicorn}) {
    s->memory.write(uint32_t{psp} * 16 + 0x100, image.data(), static_cast<uint32_t>(image.size()));
    s->memory.set_byte(psp, 0, 0xCD);  // INT 20h at PSP:0000
    s->memory.set_byte(psp, 1, 0x20);
    s->cpu->on_interrupt([s](uint8_t n, Registers& r) {
      s->last = n;
      s->at = r;
      bool end = n == 0x20 || (n == 0x21 && r.ah() == 0x4C);
      if (n == 0x21) {
        // A few answers of DOS, enough for a C library's start and its writes.
        if (r.ah() == 0x30) r.ax = 0x0005;
        if (r.ah() == 0x40) r.ax = r.cx;
        r.set_flag(flag::carry, false);
      }
      if (end) s->last = 0x4C;
      if (n == 1 || end) s->cpu->stop();
    });
    s->cpu->on_invalid([s](Registers& r) {
      s->last = -2;
      s->at = r;
      s->cpu->stop();
    });
    Registers r;
    r.cs = r.ds = r.es = r.ss = psp;
    r.ip = 0x100, r.sp = 0xFFFE;
    r.flags = 0x0302;  // the trap flag and IF
    s->cpu->set_registers(r);
  }
  // The flags a program's instructions may leave undefined are not compared.
  const uint16_t compared = 0x0FC1 & ~0x0010;
  for (int step = 0; step < steps; ++step) {
    ours.last = unicorn.last = -1;
    ours.cpu->run(0);
    unicorn.cpu->run(0);
    Registers a = ours.cpu->registers(), b = unicorn.cpu->registers();
    std::string sa = show(a), sb = show(b);
    a.flags &= compared, b.flags &= compared;
    // The megabyte is compared every few steps (a difference stays until it is seen).
    bool memory_now = step % 64 == 0 || ours.last != 1;
    if (show(a) != show(b) || ours.last != unicorn.last ||
        (memory_now && std::memcmp(ours.memory.data(), unicorn.memory.data(), megabyte) != 0)) {
      long at = 0;
      while (at < static_cast<long>(megabyte) &&
             ours.memory.data()[at] == unicorn.memory.data()[at])
        ++at;
      FAIL() << file << " step " << step << "\n  ours    " << sa << " (" << ours.last
             << ")\n  unicorn " << sb << " (" << unicorn.last << ")"
             << (at < static_cast<long>(megabyte) ? "\n  memory differs at " + std::to_string(at)
                                                  : "");
    }
    if (ours.last != 1) break;  // INT 20h or 21h/4Ch: the program's end
    // Both go on with the trap flag still set.
    Registers r = ours.cpu->registers();
    r.flags |= 0x0100;
    ours.cpu->set_registers(r);
    unicorn.cpu->set_registers(r);
  }
}

TEST(Lockstep, DosProgramsRunAsOnUnicorn) {
  for (const char* name : {"sieve.com", "checksum.com", "queens.com"})
    lockstep(std::string(LOCKSTEP_PROGRAMS) + "/" + name, 200000);
}

}  // namespace
}  // namespace realmode
