#include "manager/name_rules.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

struct NameCase {
  const char* name;
  bool reserved;
  bool plain;
};

TEST(NameRules, RefuseTheRootTheSystemTheLibraryWildcardsAndPaths) {
  const NameCase cases[] = {
      {"GAME", false, true},       {"dos", true, true},        {"DOS", true, true},
      {"Dos", true, true},         {"dOS", true, true},        {"hv", true, true},
      {"HV", true, true},          {"Hv", true, true},         {"hV", true, true},
      {"\\", true, false},         {"c:\\", true, false},      {"C:\\", true, false},
      {"*", false, false},         {"G?ME", false, false},     {"..", false, false},
      {".", false, false},         {"..\\HV", false, false},   {"A:GAME", false, false},
      {"GAME/X", false, false},    {"MY DIR", false, false},   {"X ..", false, false},
      {"X\t..", false, false},     {"GAME .", false, false},   {"MY.APP", false, false},
      {"GAME.", false, false},     {"DOS.", false, false},     {"HV.", false, false},
      {"GAME=play", false, false}, {"A+B", false, false},      {"A|B", false, false},
      {"A<B", false, false},       {"A[1]", false, false},     {"A;B", false, false},
      {"A,B", false, false},       {"A\"B", false, false},     {"A\x01", false, false},
      {"A\x7f", false, false},     {"LONGGAMES", false, true}, {"MY_APP-2", false, true},
      {"\x8e\x99", false, true},  // CP437 letters are DOS name bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_reserved_name(c.name), c.reserved) << c.name;
    EXPECT_EQ(is_plain_name(c.name), c.plain) << c.name;
  }
}

TEST(NameRules, DosDirectoryNameIsUpperCaseCutToEight) {
  EXPECT_EQ(dos_directory_name("game"), "GAME");
  EXPECT_EQ(dos_directory_name("LongGames"), "LONGGAME");
  EXPECT_EQ(dos_directory_name("abcdefgh"), "ABCDEFGH");
  EXPECT_EQ(dos_directory_name("\x82t\x82"), "\x90T\x90");  // the code page's accents fold too
}

}  // namespace
}  // namespace hv
