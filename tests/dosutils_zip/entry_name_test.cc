#include "ziplib/entry_name.h"

#include <gtest/gtest.h>

namespace ziplib {
namespace {

TEST(EntryComponents, NamesInsideTheTarget) {
  struct Case {
    const char* stored;
    std::vector<std::string> parts;
  } cases[] = {
      {"GAME/PLAY.EXE", {"GAME", "PLAY.EXE"}},
      {"GAME\\SUB\\X.DAT", {"GAME", "SUB", "X.DAT"}},
      {"GAME/SUB/", {"GAME", "SUB"}},
      {"GAME//X", {"GAME", "X"}},
      {"..X/Y..", {"..X", "Y.."}},
  };
  for (const Case& c : cases) {
    std::string why;
    auto parts = entry_components(c.stored, why);
    ASSERT_TRUE(parts) << c.stored << ": " << why;
    EXPECT_EQ(*parts, c.parts) << c.stored;
  }
}

TEST(EntryComponents, NamesThatWouldLeaveAreRefused) {
  const char* bad[] = {"../EVIL.TXT", "GAME/../../EVIL", "/ABS.TXT", "\\ABS.TXT", "C:/X.TXT",
                       "C:X.TXT",     "GAME/./X",        "..",       "",          "/",
                       "GAME/NUL",    "CON.TXT"};
  for (const char* stored : bad) {
    std::string why;
    EXPECT_FALSE(entry_components(stored, why)) << stored;
    EXPECT_FALSE(why.empty()) << stored;
  }
}

}  // namespace
}  // namespace ziplib
