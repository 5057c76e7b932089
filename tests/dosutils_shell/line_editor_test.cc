#include "line_editor.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct Key {
  uint8_t ch, scan;
};
constexpr Key enter{13, 0}, backspace{8, 0}, esc{27, 0}, f3{0, 61}, up{0, 72}, f1{0, 59}, left{0, 75};

std::string type(LineEditor& e, const std::string& text) {
  std::string echo;
  for (char c : text) echo += e.key(static_cast<uint8_t>(c));
  return echo;
}

TEST(LineEditor, TypingBackspaceAndEnter) {
  LineEditor e;
  EXPECT_EQ(type(e, "dirx"), "dirx");
  EXPECT_EQ(e.key(backspace.ch), "\b \b");
  EXPECT_EQ(e.key(left.ch, left.scan), "\b \b");  // Left is an extended key: 0 then 75
  EXPECT_EQ(e.line(), "di");
  EXPECT_EQ(e.key(enter.ch), "\r\n");
  EXPECT_TRUE(e.done());
  EXPECT_EQ(e.line(), "di");
}

TEST(LineEditor, BackspaceOnAnEmptyLineShowsNothing) {
  LineEditor e;
  EXPECT_EQ(e.key(backspace.ch), "");
  EXPECT_EQ(e.line(), "");
}

TEST(LineEditor, EscClearsTheWholeLine) {
  LineEditor e;
  type(e, "abc");
  EXPECT_EQ(e.key(esc.ch), "\b \b\b \b\b \b");
  EXPECT_EQ(e.line(), "");
  type(e, "ver");
  e.key(enter.ch);
  EXPECT_EQ(e.line(), "ver");
}

TEST(LineEditor, PreviousLineWithF3UpAndF1) {
  LineEditor f3_editor("dir \\hv");
  type(f3_editor, "dir");
  EXPECT_EQ(f3_editor.key(f3.ch, f3.scan), " \\hv");  // the previous line from where typing stands
  EXPECT_EQ(f3_editor.line(), "dir \\hv");

  LineEditor up_editor("dir \\hv");
  type(up_editor, "x");
  EXPECT_EQ(up_editor.key(up.ch, up.scan), "\b \bdir \\hv");
  EXPECT_EQ(up_editor.line(), "dir \\hv");

  LineEditor f1_editor("dir");
  EXPECT_EQ(f1_editor.key(f1.ch, f1.scan), "d");
  EXPECT_EQ(f1_editor.key(f1.ch, f1.scan), "i");
  EXPECT_EQ(f1_editor.line(), "di");
}

TEST(LineEditor, StopsAtTheCommandLineLimit) {
  LineEditor e;
  type(e, std::string(LineEditor::max_length, 'x'));
  EXPECT_EQ(e.key('y'), "\a");
  EXPECT_EQ(e.line().size(), LineEditor::max_length);
}

}  // namespace
}  // namespace shell
