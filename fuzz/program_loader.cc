// The .COM and MZ .EXE loader on any program file and command tail: it loads or
// refuses with DOS's error (8 no memory, 11 bad format); a refusal gives back every
// block it took and writes nothing; a .COM load writes nothing below its own blocks
// and leaves the memory arena a sound chain; every load puts the PSP and its tail in
// their places. (An .EXE's relocations are applied where its header says, as DOS
// does, so what they change is the program's business.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/guest_memory.h"
#include "fuzz/fuzz_check.h"
#include "realmode/machine.h"
#include "realmode/memory_arena.h"
#include "realmode/program_loader.h"

namespace {

// Walks the arena's chain from its first block: every block sound, ending in 'Z'
// inside the megabyte.
bool chain_sound(realmode::GuestMemory& m, realmode::MemoryArena& arena) {
  uint32_t mcb = arena.first_mcb();
  for (int blocks = 0; blocks < 0x10000; ++blocks) {
    uint8_t kind = m.byte(static_cast<uint16_t>(mcb), 0);
    if (kind == 'Z') return true;
    if (kind != 'M') return false;
    mcb += 1u + m.word(static_cast<uint16_t>(mcb), 3);
    if (mcb >= 0xA000) return false;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte's low bits choose the tail's length (0-127 bytes) from the end of
  // the input; the rest is the program file.
  if (size < 1) return 0;
  size_t tail_size = std::min<size_t>(data[0] & 0x7F, size - 1);
  realmode::LoadRequest r;
  r.image.assign(data + 1, data + size - tail_size);
  r.tail.assign(reinterpret_cast<const char*>(data + size - tail_size), tail_size);
  r.program_path = "C:\\TOOLS\\PROG.EXE";
  r.environment = {"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"};

  static realmode::GuestMemory memory;
  realmode::MemoryArena arena{memory, realmode::first_mcb};
  std::memset(memory.data(), 0, 0x100000);
  for (uint32_t a = 0; a < 0x400; ++a) memory.set_byte(a, static_cast<uint8_t>(a * 7 + 1));
  arena.reset();
  uint16_t free_before = arena.largest_free();
  std::vector<uint8_t> low(memory.data(), memory.data() + realmode::first_mcb * 16);

  realmode::LoadResult out = realmode::load_program(memory, arena, r);
  FUZZ_CHECK(out.error == 0 || out.error == 8 || out.error == 11, std::to_string(out.error));
  if (out.error != 0) {
    FUZZ_CHECK(chain_sound(memory, arena), "");
    FUZZ_CHECK(arena.largest_free() == free_before, "a refused load kept a block");
    FUZZ_CHECK(std::memcmp(low.data(), memory.data(), low.size()) == 0, "");
    return 0;
  }
  const uint16_t psp = out.psp;
  FUZZ_CHECK(psp > realmode::first_mcb && psp < 0xA000, "");
  const bool exe = realmode::is_mz(r.image) && r.image.size() >= 0x1C;
  if (!exe || (r.image[6] == 0 && r.image[7] == 0)) {
    // Without relocations nothing writes over the PSP after it is made.
    FUZZ_CHECK(memory.byte(psp, 0) == 0xCD && memory.byte(psp, 1) == 0x20, "");
    uint8_t tail_length = memory.byte(psp, realmode::psp::tail);
    FUZZ_CHECK(tail_length <= 126 && tail_length == std::min<size_t>(tail_size, 126), "");
    FUZZ_CHECK(memory.byte(psp, static_cast<uint16_t>(0x81 + tail_length)) == 0x0D, "");
    FUZZ_CHECK(memory.word(psp, realmode::psp::environment) == out.environment, "");
  }
  if (!exe) {
    // A .COM: its image at PSP:0100, nothing written below the blocks DOS gave it.
    FUZZ_CHECK(chain_sound(memory, arena), "");
    FUZZ_CHECK(out.registers.cs == psp && out.registers.ip == 0x100, "");
    FUZZ_CHECK(std::memcmp(low.data(), memory.data(), low.size()) == 0, "");
    for (size_t i = 0; i < r.image.size(); ++i)
      FUZZ_CHECK(memory.byte(psp, static_cast<uint16_t>(0x100 + i)) == r.image[i], "");
  }

  // The same file as an overlay at the program's load segment: never past the megabyte
  // (GuestMemory wraps), an answer of 0 or 11.
  uint16_t overlay = realmode::load_overlay(memory, r.image, static_cast<uint16_t>(psp + 0x10),
                                            static_cast<uint16_t>(psp + 0x10));
  FUZZ_CHECK(overlay == 0 || overlay == 11, std::to_string(overlay));
  return 0;
}
