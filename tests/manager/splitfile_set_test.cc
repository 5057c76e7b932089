// Which names are splitfiles of an application, and what a gathered set lacks.
#include <gtest/gtest.h>

#include "manager/splitfile_set.h"

namespace {

TEST(SplitfileSet, Numbers) {
  const struct {
    const char* file;
    const char* name;
    // Zero stands for no splitfile of this application. The extension must be a plain decimal from
    // 1 to 999, so 01, 0, 1A and 1000 give 0, and the part before the dot must match whole:
    // neither GAMES nor GAM counts as GAME.
    int number;
  } cases[] = {
      {"GAME.1", "GAME", 1},           {"GAME.10", "game", 10}, {"GAME.999", "Game", 999},
      {"LONGGAME.3", "LONGGAMES", 3},  // DOS cuts NAME to eight characters
      {"GAME.ZIP", "GAME", 0},         {"GAME", "GAME", 0},     {"GAME.", "GAME", 0},
      {"GAME.01", "GAME", 0},          {"GAME.0", "GAME", 0},   {"GAME.1A", "GAME", 0},
      {"GAMES.1", "GAME", 0},          {"GAM.1", "GAME", 0},    {"GAME.1000", "GAME", 0},
      {"\x90T\x90.2", "\x82t\x82", 2},  // DOS shows the accented NAME upper case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hv::splitfile_number(c.file, c.name), c.number) << c.file << " of " << c.name;
  }
}

TEST(SplitfileSet, OnlySplitfilesInNumericOrder) {
  // By number GAME.2 goes before GAME.10, while sorted as text it would follow. GAME.ZIP drops
  // out, and the attribute value 0x20 of GAME.2 becomes its archive flag.
  const std::vector<hv::FileEntry> entries = {
      {"GAME.10", 5, 0}, {"GAME.2", 327680, 0x20}, {"GAME.ZIP", 9, 0x20}, {"GAME.1", 327680, 0}};
  const auto set = hv::splitfiles_of(entries, "GAME");
  // A wrong size has to stop the test here, as the checks below index up to set[2].
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].number, 1);
  EXPECT_EQ(set[1].number, 2);
  EXPECT_TRUE(set[1].archive);
  EXPECT_EQ(set[2].number, 10);
  EXPECT_EQ(set[2].size, 5);
}

TEST(SplitfileSet, Faults) {
  constexpr int64_t full = hv::splitfile_bytes;
  const struct {
    const char* label;
    std::vector<hv::Splitfile> set;
    // A fault is a headline and a line with its cause; a whole set gives no lines. The last
    // splitfile has to be shorter than a full one: two full ones ask for a further disk, while {1,
    // full}, {2, 0} is whole.
    std::vector<std::string> faults;
  } cases[] = {
      {"whole", {{1, full}, {2, full}, {3, 5}}, {}},
      {"whole, the last one empty", {{1, full}, {2, 0}}, {}},
      {"one missing",
       {{1, full}, {3, 5}},
       {"Splitfile GAME.2 is missing:", "the disk after the one holding GAME.1 was not copied"}},
      {"the first disk",
       {{5, full}, {6, 5}},
       {"Splitfiles GAME.1 to GAME.4 are missing:", "disk #1 of the set was not copied"}},
      {"a short one before the last",
       {{1, 100}, {2, 5}},
       {"Splitfile GAME.1 holds 100 bytes, not 327680:",
        "its disk is damaged, or the splitfiles after it belong to another set"}},
      {"one byte before the last",
       {{1, 1}, {2, 5}},
       {"Splitfile GAME.1 holds 1 byte, not 327680:",
        "its disk is damaged, or the splitfiles after it belong to another set"}},
      {"the last disk",
       {{1, full}, {2, full}},
       {"Splitfile GAME.2, the last one copied, is a full one:",
        "the disk after the one holding it was not copied"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hv::set_faults(c.set, "GAME"), c.faults) << c.label;
  }
}

}  // namespace
