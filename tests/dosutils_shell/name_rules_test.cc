#include "command/name_rules.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace shell {
namespace {

TEST(ApplyNamePattern, WildcardsTakeTheSourceCharacters) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"A.TXT", "*.BAK", "A.BAK"},
      {"GAME.ZIP", "?????.OLD", "GAME.OLD"},
      {"NAME.1", "NEW.*", "NEW.1"},
      {"NAME.12", "*.?", "NAME.1"},
      {"FILE", "*.X", "FILE.X"},
      {"README.TXT", "NOTES", "NOTES"},
      {"LONGNAME.TXT", "AB*.*", "ABNGNAME.TXT"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_name_pattern(c.name, c.pattern), c.result) << c.pattern;
}

TEST(HasWildcard, LooksAtTheLastPartOnly) {
  EXPECT_TRUE(has_wildcard("NAME.??"));
  EXPECT_TRUE(has_wildcard("A:/DIR/*.*"));
  EXPECT_FALSE(has_wildcard("C:\\D?R\\NAME.1"));
}

}  // namespace
}  // namespace shell
