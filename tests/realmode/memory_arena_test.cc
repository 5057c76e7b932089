// The memory arena: allocation, resizing and release over a chain of MCBs.
#include <gtest/gtest.h>

#include "realmode/memory_arena.h"

namespace realmode {
namespace {

constexpr uint16_t first = 0x0700;
constexpr uint16_t all = memory_top - first - 1;  // the one free block of a fresh arena

class Arena : public testing::Test {
 protected:
  void SetUp() override { arena.reset(); }
  // The chain as (owner, size) pairs, checking that it ends in a 'Z' at the top.
  std::vector<std::pair<uint16_t, uint16_t>> chain() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    uint16_t m = first;
    for (;;) {
      uint8_t t = memory.byte(m, 0);
      EXPECT_TRUE(t == 'M' || t == 'Z');
      out.emplace_back(memory.word(m, 1), memory.word(m, 3));
      m = static_cast<uint16_t>(m + 1 + memory.word(m, 3));
      if (t == 'Z') break;
    }
    EXPECT_EQ(m, memory_top);
    return out;
  }
  GuestMemory memory;
  MemoryArena arena{memory, first};
};

TEST_F(Arena, AllocationsSplitTheFreeBlockInOrder) {
  auto a = arena.allocate(0x100, 0x1234);
  auto b = arena.allocate(0x20, 0x1234);
  ASSERT_EQ(a.error, ArenaError::none);
  ASSERT_EQ(b.error, ArenaError::none);
  EXPECT_EQ(a.segment, first + 1);
  EXPECT_EQ(b.segment, first + 1 + 0x100 + 1);
  using P = std::pair<uint16_t, uint16_t>;
  EXPECT_EQ(chain(), (std::vector<P>{{0x1234, 0x100}, {0x1234, 0x20}, {0, all - 0x122}}));
}

TEST_F(Arena, TooLargeARequestTellsTheLargestBlock) {
  arena.allocate(0x1000, 1);
  auto r = arena.allocate(0xFFFF, 1);
  EXPECT_EQ(r.error, ArenaError::no_memory);
  EXPECT_EQ(r.largest, all - 0x1001);
  EXPECT_EQ(arena.largest_free(), all - 0x1001);
}

TEST_F(Arena, FreedNeighboursJoinForTheNextAllocation) {
  auto a = arena.allocate(0x100, 1);
  auto b = arena.allocate(0x100, 1);
  arena.allocate(0x100, 1);
  EXPECT_EQ(arena.release(a.segment), ArenaError::none);
  EXPECT_EQ(arena.release(b.segment), ArenaError::none);
  auto c = arena.allocate(0x180, 2);
  EXPECT_EQ(c.segment, a.segment);  // the two freed blocks and the MCB between them
}

struct ResizeCase {
  const char* what;
  uint16_t to;
  ArenaError error;
  uint16_t largest;
};

TEST_F(Arena, ResizeGrowsIntoFreeSpaceAndShrinks) {
  for (const ResizeCase& c : std::vector<ResizeCase>{
           {"shrink", 0x10, ArenaError::none, 0},
           {"grow into the free block after it", 0x2000, ArenaError::none, 0},
           {"grow past the top", 0xFFFF, ArenaError::no_memory, all},
       }) {
    arena.reset();
    auto a = arena.allocate(0x100, 1);
    auto r = arena.resize(a.segment, c.to);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.largest, c.largest) << c.what;
    EXPECT_EQ(arena.size_of(a.segment), c.error == ArenaError::none ? c.to : 0x100) << c.what;
    chain();
  }
}

TEST_F(Arena, ABlockThatIsNoneIsRefused) {
  arena.allocate(0x100, 1);
  EXPECT_EQ(arena.release(first + 5), ArenaError::bad_block);
  EXPECT_EQ(arena.resize(0x9000, 1).error, ArenaError::bad_block);
}

TEST_F(Arena, ADamagedChainIsReportedNotFollowed) {
  auto a = arena.allocate(0x100, 1);
  memory.set_byte(static_cast<uint16_t>(a.segment + 0x100), 0, 'X');  // the next MCB
  EXPECT_EQ(arena.allocate(0x200, 1).error, ArenaError::arena_trashed);
}

}  // namespace
}  // namespace realmode
