#include "command/line_editor.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct Key {
  uint8_t ch, scan;
};
constexpr Key enter{13, 0}, backspace{8, 0}, esc{27, 0}, f3{0, 61}, up{0, 72}, f1{0, 59},
    left{0, 75}, right{0, 77}, home{0, 71}, end{0, 79}, del{0, 83}, down{0, 80};

std::string type(LineEditor& e, const std::string& text) {
  std::string echo;
  for (char c : text) echo += e.key(static_cast<uint8_t>(c));
  return echo;
}

TEST(LineEditor, TypingBackspaceAndEnter) {
  LineEditor e;
  EXPECT_EQ(type(e, "dirx"), "dirx");
  EXPECT_EQ(e.key(backspace.ch), "\b \b");
  EXPECT_EQ(e.key(left.ch, left.scan), "\b");  // Left is an extended key (0, 75): it moves
  EXPECT_EQ(e.line(), "dir");
  EXPECT_EQ(e.key(enter.ch), "\r\n");
  EXPECT_TRUE(e.done());
  EXPECT_EQ(e.line(), "dir");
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

// What the echo does to a row of the screen: characters at the cursor, "\b" back one.
struct EchoedRow {
  std::string text;
  size_t cursor = 0;
  void show(const std::string& echo) {
    for (char c : echo) {
      if (c == '\b') {
        if (cursor > 0) --cursor;
      } else if (c != '\a') {
        if (cursor >= text.size()) text.resize(cursor + 1, ' ');
        text[cursor++] = c;
      }
    }
  }
  std::string visible() const {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

// The editing keys as a table: the session's earlier lines, what is typed (a string of
// characters, or an extended key), the line that results and where the cursor stands.
// Every case also shows on the screen exactly the line, with the cursor where it is.
TEST(LineEditor, EditingKeys) {
  struct Step {
    std::string text;  // typed characters; empty: `key`
    Key key{0, 0};
  };
  auto t = [](const char* text) { return Step{text, {0, 0}}; };
  auto k = [](Key key) { return Step{"", key}; };
  struct Case {
    const char* name;
    std::vector<std::string> history;
    std::vector<Step> steps;
    std::string line;
    size_t cursor;
  } cases[] = {
      {"left then a character is inserted", {}, {t("dir"), k(left), k(left), t("X")}, "dXir", 2},
      {"home then typing", {}, {t("ir"), k(home), t("d")}, "dir", 1},
      {"end after home", {}, {t("dir"), k(home), k(end), t("x")}, "dirx", 4},
      {"del under the cursor", {}, {t("dirx"), k(left), k(del)}, "dir", 3},
      {"del at the end does nothing", {}, {t("dir"), k(del)}, "dir", 3},
      {"del inside pulls the rest", {}, {t("dXir"), k(home), k(right), k(del)}, "dir", 1},
      {"backspace inside the line", {}, {t("dXir"), k(left), k(left), k(backspace)}, "dir", 1},
      {"left at the start stays", {}, {t("a"), k(left), k(left)}, "a", 0},
      {"right moves, then copies from the last line",
       {"dir a:"},
       {t("di"), k(home), k(right), k(right), k(right)},
       "dir",
       3},
      {"up brings the newest line", {"one", "two"}, {k(up)}, "two", 3},
      {"up twice the one before", {"one", "two"}, {k(up), k(up)}, "one", 3},
      {"up stops at the oldest", {"one", "two"}, {k(up), k(up), k(up)}, "one", 3},
      {"down walks back", {"one", "two"}, {k(up), k(up), k(down)}, "two", 3},
      {"down past the newest is empty", {"one", "two"}, {k(up), k(down)}, "", 0},
      {"up replaces what was typed", {"cls"}, {t("dir"), k(left), k(up)}, "cls", 3},
      {"f3 repeats the last line", {"cls", "dir \\hv"}, {k(f3)}, "dir \\hv", 7},
      {"f3 after the start of it", {"dir \\hv"}, {t("dir"), k(f3)}, "dir \\hv", 7},
      {"f3 without a last line", {}, {k(f3)}, "", 0},
      {"esc after moving clears it all", {}, {t("abc"), k(left), k(esc)}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor e(c.history);
    EchoedRow row;
    for (const auto& step : c.steps) {
      if (!step.text.empty()) {
        row.show(type(e, step.text));
      } else {
        row.show(e.key(step.key.ch, step.key.scan));
      }
    }
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.cursor(), c.cursor);
    EXPECT_EQ(row.visible(), c.line);
    EXPECT_EQ(row.cursor, c.cursor);
  }
}

TEST(LineEditor, StopsAtTheCommandLineLimit) {
  LineEditor e;
  type(e, std::string(LineEditor::max_length, 'x'));
  EXPECT_EQ(e.key('y'), "\a");
  EXPECT_EQ(e.line().size(), LineEditor::max_length);
}

}  // namespace
}  // namespace shell
