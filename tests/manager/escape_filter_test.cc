#include "manager/escape_filter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace hv {
namespace {

using hvtest::case_name;

using Kind = ScreenAction::Kind;

ScreenAction text(std::string t) {
  return {Kind::text, std::move(t), 0, 0};
}
ScreenAction clear() {
  return {Kind::clear, "", 0, 0};
}
ScreenAction cursor(int row, int column) {
  return {Kind::cursor, "", row, column};
}

struct StandardCase {
  const char* in;
  std::string out;
};

class FilterStandard : public testing::TestWithParam<StandardCase> {};

TEST_P(FilterStandard, GivesTheBytes) {
  EXPECT_EQ(filter_standard(GetParam().in), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterStandard,
    testing::Values(StandardCase{"@echo off", "@echo off"},
                    StandardCase{"C:\\HV\\GAME", "C:\\HV\\GAME"},
                    // "\#" is ESC in standard mode, "[" or not.
                    StandardCase{"a\\#b",
                                 "a\x1b"
                                 "b"},
                    StandardCase{"\\#[2J", "\x1b[2J"},
                    // Two backslashes and digits: one character, the digits consumed.
                    StandardCase{"\\\\65BC", "ABC"}, StandardCase{"x\\\\321y", "xAy"},
                    StandardCase{"\\\\7", "\a"},
                    // Without a digit, or with one backslash, nothing happens.
                    StandardCase{"\\\\x", "\\\\x"}, StandardCase{"\\65", "\\65"},
                    StandardCase{"end\\", "end\\"}, StandardCase{"end\\\\", "end\\\\"},
                    // ESC sequences pass unchanged.
                    StandardCase{"\x1b[2J", "\x1b[2J"}),
    [](const testing::TestParamInfo<StandardCase>& info) {
      return case_name(info.index, info.param.in);
    });

struct DirectCase {
  const char* in;
  std::vector<ScreenAction> out;
};

class FilterDirect : public testing::TestWithParam<DirectCase> {};

TEST_P(FilterDirect, GivesTheActions) {
  EXPECT_EQ(filter_direct(GetParam().in), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterDirect,
    testing::Values(DirectCase{"", {}}, DirectCase{" 1 ZIP\n\r", {text(" 1 ZIP\n\r")}},
                    DirectCase{"\x1b[2J", {clear()}},
                    DirectCase{"\x1b[2Jtop", {clear(), text("top")}},
                    DirectCase{"a\x1b[2;2Jb", {text("a"), clear(), text("b")}},
                    // J with another first number, or none (counts as 1), is a plain "J".
                    DirectCase{"\x1b[J", {text("J")}}, DirectCase{"\x1b[1J!", {text("J!")}},
                    DirectCase{"\x1b[3;4H", {cursor(2, 3)}}, DirectCase{"\x1b[H", {cursor(0, 0)}},
                    DirectCase{"\x1b[;5H", {cursor(0, 4)}}, DirectCase{"\x1b[5H", {cursor(4, 0)}},
                    DirectCase{"\x1b[2;3;4H", {cursor(1, 2)}},
                    // Any other final character is written plainly, the sequence dropped.
                    DirectCase{"\x1b[31mred", {text("mred")}},
                    // ESC without "[" is an ordinary character.
                    DirectCase{"\x1bx", {text("\x1bx")}},
                    // "\#" is ESC only before "["; otherwise both characters stay.
                    DirectCase{"\\#[2J", {clear()}}, DirectCase{"a\\#b", {text("a\\#b")}},
                    DirectCase{"\\\\27[2J", {clear()}}, DirectCase{"\\\\65", {text("A")}},
                    // A sequence cut off by the end of the text writes nothing.
                    DirectCase{"a\x1b[2", {text("a")}}),
    [](const testing::TestParamInfo<DirectCase>& info) {
      return case_name(info.index, info.param.in);
    });

}  // namespace
}  // namespace hv
