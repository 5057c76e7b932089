#include "name_rules.h"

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
      {"GAME", false, true},    {"Dos", false, true},     {"Hv", false, true},
      {"dos", true, true},      {"DOS", true, true},      {"hv", true, true},
      {"HV", true, true},       {"\\", true, false},      {"c:\\", true, false},
      {"C:\\", true, false},    {"*", false, false},      {"G?ME", false, false},
      {"..", false, false},     {".", false, false},      {"..\\HV", false, false},
      {"A:GAME", false, false}, {"GAME/X", false, false}, {"MY DIR", false, true},
      {"MY.APP", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_reserved_name(c.name), c.reserved) << c.name;
    EXPECT_EQ(is_plain_name(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace hv
