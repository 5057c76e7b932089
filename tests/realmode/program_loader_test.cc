// Loading .COM and MZ .EXE images into memory, without running them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realmode/program_loader.h"

namespace realmode {
namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint16_t w) {
  if (v.size() < at + 2) v.resize(at + 2);
  v[at] = static_cast<uint8_t>(w);
  v[at + 1] = static_cast<uint8_t>(w >> 8);
}

// An .EXE of a 32-byte header and `module` bytes, with relocations at the given
// offsets (segment 0) and the entry CS:IP, SS:SP given.
std::vector<uint8_t> exe(std::vector<uint8_t> module, std::vector<uint16_t> relocations,
                         uint16_t cs, uint16_t ip, uint16_t ss, uint16_t sp,
                         uint16_t min_extra = 0x10, uint16_t max_extra = 0xFFFF) {
  std::vector<uint8_t> v(32, 0);
  v[0] = 'M', v[1] = 'Z';
  uint32_t size = static_cast<uint32_t>(32 + module.size());
  put16(v, 2, static_cast<uint16_t>(size % 512));
  put16(v, 4, static_cast<uint16_t>((size + 511) / 512));
  put16(v, 6, static_cast<uint16_t>(relocations.size()));
  put16(v, 8, 2);
  put16(v, 0x0A, min_extra);
  put16(v, 0x0C, max_extra);
  put16(v, 0x0E, ss);
  put16(v, 0x10, sp);
  put16(v, 0x14, ip);
  put16(v, 0x16, cs);
  put16(v, 0x18, 0x1C);
  if (relocations.size() > 1) return {};  // the table must fit before offset 32
  for (size_t i = 0; i < relocations.size(); ++i) {
    put16(v, 0x1C + i * 4, relocations[i]);
    put16(v, 0x1E + i * 4, 0);
  }
  v.insert(v.end(), module.begin(), module.end());
  return v;
}

class Loader : public testing::Test {
 protected:
  void SetUp() override { arena.reset(); }
  LoadResult load(std::vector<uint8_t> image, std::string tail = "") {
    LoadRequest r;
    r.image = std::move(image);
    r.program_path = "C:\\TOOLS\\PROG.EXE";
    r.environment = {"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"};
    r.tail = std::move(tail);
    return load_program(memory, arena, r);
  }
  GuestMemory memory;
  MemoryArena arena{memory, 0x0700};
};

TEST_F(Loader, ComImageSitsAtPsp100WithAZeroOnItsStack) {
  auto r = load({0xB8, 0x00, 0x4C, 0xCD, 0x21}, " A.TXT");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.registers.cs, r.psp);
  EXPECT_EQ(r.registers.ip, 0x100);
  EXPECT_EQ(r.registers.sp, 0xFFFE);
  EXPECT_EQ(memory.word(r.psp, 0xFFFE), 0);
  EXPECT_EQ(memory.byte(r.psp, 0x100), 0xB8);
  EXPECT_EQ(memory.word(r.psp, 0), 0x20CD);
  EXPECT_EQ(memory.byte(r.psp, 0x80), 6);
  EXPECT_EQ(memory.asciiz(r.psp, 0x81, 6), " A.TXT");
  EXPECT_EQ(memory.byte(r.psp, 0x87), 0x0D);
  EXPECT_EQ(memory.word(r.psp, psp::environment), r.environment);
}

TEST_F(Loader, EnvironmentHoldsTheStringsThenTheProgramPath) {
  auto r = load({0xC3});
  ASSERT_EQ(r.error, 0);
  std::string env;
  for (uint16_t i = 0; i < 80; ++i) env += static_cast<char>(memory.byte(r.environment, i));
  std::string expected =
      std::string("PATH=C:\\DOS\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0", 38) + "C:\\TOOLS\\PROG.EXE";
  EXPECT_EQ(env.substr(0, expected.size()), expected);
}

TEST_F(Loader, ExeRelocationsAddTheLoadSegment) {
  // The module: a word 0002 at offset 4 that names segment 2 of the program.
  std::vector<uint8_t> module(64, 0x90);
  module[4] = 0x02;
  module[5] = 0x00;
  auto r = load(exe(module, {4}, 0x0001, 0x0010, 0x0003, 0x0080));
  ASSERT_EQ(r.error, 0);
  uint16_t load_seg = static_cast<uint16_t>(r.psp + 0x10);
  EXPECT_EQ(memory.word(load_seg, 4), load_seg + 2);
  EXPECT_EQ(r.registers.cs, load_seg + 1);
  EXPECT_EQ(r.registers.ip, 0x0010);
  EXPECT_EQ(r.registers.ss, load_seg + 3);
  EXPECT_EQ(r.registers.sp, 0x0080);
  EXPECT_EQ(r.registers.ds, r.psp);
  EXPECT_EQ(r.registers.es, r.psp);
}

TEST_F(Loader, ExeThatNeedsMoreThanThereIsIsRefused) {
  auto r = load(exe(std::vector<uint8_t>(64, 0), {}, 0, 0, 0, 0x80, 0xF000, 0xFFFF));
  EXPECT_EQ(r.error, 8);
  // Nothing of it stays allocated.
  EXPECT_EQ(arena.largest_free(), memory_top - 0x0700 - 1);
}

TEST_F(Loader, OverlayIsTheLoadModuleRelocatedByTheFactor) {
  std::vector<uint8_t> module(16, 0);
  module[2] = 0x05;  // a segment reference: 0005
  ASSERT_EQ(load_overlay(memory, exe(module, {2}, 0, 0, 0, 0), 0x3000, 0x2000), 0);
  EXPECT_EQ(memory.word(0x3000, 2), 0x2005);
  EXPECT_EQ(memory.byte(0x3000, 0), 0);  // the header stays out
  // A file without a header comes as it is.
  ASSERT_EQ(load_overlay(memory, {0xB8, 0x34, 0x12, 0xCB}, 0x4000, 0x2000), 0);
  EXPECT_EQ(memory.word(0x4000, 1), 0x1234);
}

TEST_F(Loader, DamagedHeaderIsABadFormat) {
  std::vector<uint8_t> image = exe(std::vector<uint8_t>(64, 0), {}, 0, 0, 0, 0x80);
  put16(image, 8, 0x4000);  // a header longer than the file
  EXPECT_EQ(load(image).error, 11);
}

// Headers that do not describe their file. What a header claims beyond memory is too
// big to load (DOS's "Program too big to fit in memory"); a file shorter than its
// header says, or a relocation table or relocation outside it, is no program to run.
struct Malformed {
  const char* what;
  size_t at;       // a header word to change
  uint16_t value;  // its new value
  uint16_t error;  // what the load answers
};

TEST_F(Loader, HeaderThatDoesNotDescribeItsFileIsRefused) {
  for (const Malformed& c : std::vector<Malformed>{
           {"24 MB claimed (a Linux kernel's header)", 4, 0xC000, 8},
           {"1 MB claimed", 4, 0x07FF, 8},
           {"more than memory asked beyond the module", 0x0A, 0xF000, 8},
           {"100 pages claimed, one present", 4, 100, 11},
           {"two pages claimed, one present", 4, 2, 11},
           {"a relocation table past the end", 6, 1000, 11},
           {"a relocation table that starts past the end", 0x18, 0x4000, 11},
           {"a relocation far outside the program", 0x1E, 0xF000, 11},
           {"a last page counted larger than it is", 2, 0x05EA, 0},
           {"a last page counted whole", 2, 512, 0},
       }) {
    SCOPED_TRACE(c.what);
    arena.reset();
    std::vector<uint8_t> image = exe(std::vector<uint8_t>(64, 0x90), {4}, 0, 0, 0, 0x80);
    put16(image, c.at, c.value);
    EXPECT_EQ(load(image).error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(arena.largest_free(), memory_top - 0x0700 - 1);
    }
  }
}

TEST_F(Loader, EmptyFileIsNoProgram) {
  EXPECT_EQ(load({}).error, 11);
  EXPECT_EQ(arena.largest_free(), memory_top - 0x0700 - 1);
}

TEST_F(Loader, ComProgramNeedsRoomForItselfAndAStack) {
  // A small .COM runs in less than a segment; none runs without room for its image.
  std::vector<uint8_t> com(0x3000, 0x90);
  ASSERT_EQ(arena.allocate(static_cast<uint16_t>(arena.largest_free() - 0x200), 0x50).error,
            ArenaError::none);
  EXPECT_EQ(load(com).error, 8);
  arena.reset();
  ASSERT_EQ(arena.allocate(static_cast<uint16_t>(arena.largest_free() - 0x400), 0x50).error,
            ArenaError::none);
  auto r = load(com);
  ASSERT_EQ(r.error, 0);
  EXPECT_LT(r.registers.sp, 0x4400);  // the stack at the end of the smaller block
}

}  // namespace
}  // namespace realmode
