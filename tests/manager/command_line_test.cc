#include "manager/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace hv {
namespace {

using hvtest::case_name;

struct SplitCase {
  const char* tail;
  std::vector<std::string> words;
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheWords) {
  EXPECT_EQ(split_command_line(GetParam().tail), GetParam().words) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}}, SplitCase{" GAME", {"GAME"}},
                    SplitCase{" GAME = play", {"GAME", "=", "play"}},
                    // Blank, comma, semicolon and TAB all separate; a run counts as one.
                    SplitCase{" a,b;c\td", {"a", "b", "c", "d"}},
                    SplitCase{" a ,; \t b", {"a", "b"}}, SplitCase{",,;a", {"a"}},
                    // "=", "/", "\" and "." are ordinary characters.
                    SplitCase{" GAME=play", {"GAME=play"}}, SplitCase{" a/b\\c.d", {"a/b\\c.d"}},
                    // Quotes of both kinds keep separators and are dropped.
                    SplitCase{" \"MY DIR\"", {"MY DIR"}}, SplitCase{" 'a,b;c'", {"a,b;c"}},
                    SplitCase{" \"it's\"", {"it's"}}, SplitCase{" 'say \"hi\"'", {"say \"hi\""}},
                    SplitCase{" \"\"", {""}}, SplitCase{" \"\" = play", {"", "=", "play"}},
                    // A missing closing quote runs to the end of the line.
                    SplitCase{" \"MY DIR = x", {"MY DIR = x"}}, SplitCase{" '", {""}},
                    // After a closing quote a new word starts at once.
                    SplitCase{" \"MY\"DIR", {"MY", "DIR"}}, SplitCase{" 'a''b'", {"a", "b"}},
                    SplitCase{" \"a\",b", {"a", "b"}},
                    // A quote inside an unquoted word is an ordinary character.
                    SplitCase{" ab\"cd e\"", {"ab\"cd", "e\""}},
                    // Case is kept.
                    SplitCase{" Game DOS hV", {"Game", "DOS", "hV"}}),
    [](const testing::TestParamInfo<SplitCase>& info) {
      return case_name(info.index, info.param.tail);
    });

TEST(SplitCommandLineLimit, KeepsTheFirstTwentyWords) {
  std::string tail;
  std::vector<std::string> first_twenty;
  for (int i = 1; i <= 25; ++i) {
    tail += " w" + std::to_string(i);
    if (i <= 20) first_twenty.push_back("w" + std::to_string(i));
  }
  EXPECT_EQ(split_command_line(tail), first_twenty);
}

TEST(SplitCommandLineLimit, AQuotedTwentyFirstWordIsIgnoredToo) {
  std::string tail;
  for (int i = 0; i < 20; ++i) tail += " x";
  tail += " \"never closed";
  const auto words = split_command_line(tail);
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words.back(), "x");
}

}  // namespace
}  // namespace hv
