#include "name_rules.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace shell {
namespace {

TEST(NumericNameLess, SplitFilesSortByNumberNotByText) {
  std::vector<std::string> names = {"NAME.10", "NAME.2",  "name.1", "NAME.12",
                                    "NAME.9",  "NAME.11", "NAME"};
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return numeric_name_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"NAME", "name.1", "NAME.2", "NAME.9", "NAME.10",
                                             "NAME.11", "NAME.12"}));
}

TEST(NumericNameLess, OrdersBasesFirstAndNumbersBeforeOtherExtensions) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"A.9", "B.1", true},          {"B.1", "A.9", false},         {"NAME.99", "NAME.ZIP", true},
      {"NAME.ZIP", "NAME.1", false}, {"NAME.1", "NAME.1", false},   {"NAME.01", "NAME.2", true},
      {"NAME.007", "NAME.7", true},  {"NAME.7", "NAME.007", false},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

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
