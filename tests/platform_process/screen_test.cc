#include "terminal/screen.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "host/session.h"
#include "platform/bios.h"
#include "tests/harness/harness.h"

namespace dos::detail {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : screen(state, terminal) { init_session_state(state, 3); }
  // What the terminal shows once the screen is drawn (as before a key wait).
  hvtest::Screen shown() {
    screen.frame();
    return hvtest::final_screen(terminal.text);
  }

  SessionState state;
  StringTerminal terminal;
  Screen screen;
};

TEST_F(ScreenTest, TeletypeLinesEndWithLfCrAsGiven) {
  screen.console_write("one\n\rtwo\a\n\r");
  auto s = shown();
  EXPECT_EQ(s.rows[0], "one");
  EXPECT_EQ(s.rows[1], "two");
  EXPECT_EQ(s.cursor_row, 2);
  EXPECT_EQ(s.cursor_column, 0);
  EXPECT_EQ(hvtest::count_bel(terminal.text), 1);
  EXPECT_NE(terminal.text.find("one\n\rtwo\a\n\r"), std::string::npos);
}

TEST_F(ScreenTest, BoxDrawingInUnicode) {
  screen.console_write("\xDA\xC4\xBF\n\r\xB3 \xB3\n\r\xC0\xC4\xD9");
  auto s = shown();
  EXPECT_EQ(s.rows[0], "┌─┐");
  EXPECT_EQ(s.rows[1], "│ │");
  EXPECT_EQ(s.rows[2], "└─┘");
}

TEST_F(ScreenTest, ClearEmptiesAndHomes) {
  screen.console_write("text\n\rmore");
  screen.clear();
  screen.console_write("x");
  auto s = shown();
  EXPECT_EQ(s.rows[0], "x");
  EXPECT_EQ(s.rows[1], "");
  EXPECT_EQ(state.cells[1][0], 0x0720);
  EXPECT_EQ(hvtest::text_after_last_clear(terminal.text), "x");
}

TEST_F(ScreenTest, CellWriteLeavesTheCursor) {
  screen.set_cursor(3, 5);
  screen.write_cell(10, 79, 0x1F41);  // at the right edge, white on blue
  screen.write_cell(0, 0, 0x0742);
  auto s = shown();
  EXPECT_EQ(s.rows[10].substr(79), "A");
  EXPECT_EQ(s.rows[0], "B");
  EXPECT_EQ(s.cursor_row, 3);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_EQ(state.cells[10][79], 0x1F41);
  EXPECT_EQ(state.cells[5][5], 0x0720);  // nothing written: light grey on black
}

TEST_F(ScreenTest, WrapAndScrollLikeThePc) {
  for (int i = 0; i < 25; ++i) screen.console_write("line " + std::to_string(i) + "\n\r");
  screen.console_write(std::string(80, 'w') + "after");
  auto s = shown();
  EXPECT_EQ(s.rows[0], "line 2");
  EXPECT_EQ(s.rows[23], std::string(80, 'w'));
  EXPECT_EQ(s.rows[24], "after");
  EXPECT_EQ(state.cursor_row, 24);
  EXPECT_EQ(state.cursor_column, 5);
  EXPECT_EQ(s.cursor_column, 5);
  auto lines = hvtest::appeared_lines(terminal.text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "line 0");
}

TEST_F(ScreenTest, TheCursorModelOutlivesTheProcess) {
  // A second process of the session draws on from where the first one stopped.
  screen.console_write("first");
  StringTerminal second_terminal;
  Screen second(state, second_terminal);
  second.console_write(" second");
  auto s = hvtest::final_screen(terminal.text + second_terminal.text);
  EXPECT_EQ(s.rows[0], "first second");
}

TEST_F(ScreenTest, TabsToTheNextStop) {
  screen.console_write("a\tb");
  EXPECT_EQ(shown().rows[0], "a       b");
}

TEST_F(ScreenTest, ScrollWindowUp) {
  screen.console_write("r0\n\rr1\n\rr2");
  screen.scroll(true, 1, 0, 0, 24, 79, 0x07);
  auto s = shown();
  EXPECT_EQ(s.rows[0], "r1");
  EXPECT_EQ(s.rows[1], "r2");
  EXPECT_EQ(s.rows[2], "");
}

// A whole-screen scroll is left to the terminal: the rows move, the new ones come in
// blank, the cursor stays, the model and the terminal agree.
TEST_F(ScreenTest, ScrollWholeScreenUpByLines) {
  for (int r = 0; r < 25; ++r) {
    screen.console_write("r" + std::to_string(r));
    if (r < 24) screen.console_write("\r\n");
  }
  screen.set_cursor(10, 5);
  screen.scroll(true, 2, 0, 0, 24, 79, 0x1F);
  auto s = shown();
  for (int r = 0; r < 23; ++r) EXPECT_EQ(s.rows[r], "r" + std::to_string(r + 2)) << r;
  EXPECT_EQ(s.rows[23], "");
  EXPECT_EQ(s.rows[24], "");
  EXPECT_EQ(s.cursor_row, 10);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_EQ(screen.cell(23, 0), 0x1F20);
  EXPECT_EQ(screen.cell(0, 1), '2' | 0x0700);
  // What comes next is drawn where the model says.
  screen.console_write("x");
  EXPECT_EQ(shown().rows[10], "r12  x");
}

// A counter redrawn in place thousands of times reaches the terminal as a few frames
// of what changed, and the last value stands on the screen.
TEST_F(ScreenTest, CellWritesReachTheTerminalByFrames) {
  screen.console_write("count:");
  const int redraws = 26000;
  for (int n = 1; n <= redraws; ++n) {
    std::string digits = std::to_string(n);
    for (size_t i = 0; i < digits.size(); ++i)
      screen.write_cell(0, 7 + static_cast<int>(i), static_cast<uint16_t>(0x0700 | digits[i]));
  }
  auto s = shown();
  EXPECT_EQ(s.rows[0], "count: " + std::to_string(redraws));
  // Each frame that drew the counter puts the cursor back after "count:" at its end.
  const std::string cursor_back = "\x1b[1;7H";
  size_t frames = 0;
  for (size_t at = terminal.text.find(cursor_back); at != std::string::npos;
       at = terminal.text.find(cursor_back, at + 1))
    ++frames;
  EXPECT_GE(frames, 1u);
  EXPECT_LT(frames, static_cast<size_t>(redraws / 50)) << frames;
  // The cursor stands where the model has it, after the text.
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_column, 6);
}

// Stream text and cell writes reach the terminal in the order they were made: a cell
// written before a line of text is drawn before it, so a recording reads as the user
// saw it; a cell the model already shows costs nothing.
TEST_F(ScreenTest, StreamTextComesAfterTheCellsWrittenBeforeIt) {
  screen.write_cell(0, 40, 0x0758);  // X
  screen.write_cell(0, 41, 0x0759);  // Y
  screen.console_write("text");
  size_t x = terminal.text.find('X'), y = terminal.text.find('Y'), t = terminal.text.find("text");
  ASSERT_NE(x, std::string::npos);
  ASSERT_NE(y, std::string::npos);
  EXPECT_LT(x, t);
  EXPECT_LT(y, t);
  EXPECT_EQ(shown().rows[0], "text" + std::string(36, ' ') + "XY");
  size_t before = terminal.text.size();
  screen.write_cell(0, 40, 0x0758);  // the same again
  screen.frame();
  EXPECT_EQ(terminal.text.substr(before).find('X'), std::string::npos);
}

TEST(ScreenColours, AttributeBytesBecomeSgr) {
  EXPECT_EQ(Screen::sgr(0x07, false), "\x1b[0m");
  EXPECT_EQ(Screen::sgr(0x1F, false), "\x1b[0;97;44m");
  EXPECT_EQ(Screen::sgr(0x4E, false), "\x1b[0;93;41m");
  EXPECT_EQ(Screen::sgr(0x82, false), "\x1b[0;32;40;5m");
  EXPECT_EQ(Screen::sgr(0x70, true), "\x1b[0;7m");
}

// The BIOS view of the same screen, in this process's own session.
class BiosScreenTest : public ::testing::Test {
 protected:
  BiosScreenTest() {
    ::setenv("HVDOS_VIDEO", "VGA", 1);
    set_screen_terminal(&terminal);
    bios::set_video_mode(3);
  }
  ~BiosScreenTest() override { set_screen_terminal(nullptr); }
  StringTerminal terminal;
};

TEST_F(BiosScreenTest, ScreenMemoryReadsBackWhatWasWritten) {
  EXPECT_EQ(bios::peek_screen(0xB800, 0), 0x0720);  // light grey on black, blank
  bios::poke_screen(0xB800, 2 * (80 * 2 + 3), 0x4E58);
  EXPECT_EQ(bios::peek_screen(0xB800, 2 * (80 * 2 + 3)), 0x4E58);
  EXPECT_EQ(bios::cursor_row(), 0);
  EXPECT_EQ(bios::cursor_column(), 0);
  EXPECT_EQ(hvtest::final_screen(terminal.text).rows[2], "   X");
  // Mode 3 has no monochrome memory, and nothing lies past the page.
  EXPECT_EQ(bios::peek_screen(0xB000, 0), 0xFFFF);
  EXPECT_EQ(bios::peek_screen(0xB800, 4000), 0xFFFF);
}

TEST_F(BiosScreenTest, ModeSetClearsAndCursorStaysOnTheScreen) {
  bios::write_tty("hello");
  bios::set_cursor(4, 10);
  bios::set_cursor(25, 0);  // outside: ignored
  bios::set_cursor(0, 80);
  EXPECT_EQ(bios::cursor_row(), 4);
  EXPECT_EQ(bios::cursor_column(), 10);
  EXPECT_EQ(bios::video_mode(), 3);
  bios::set_video_mode(3);
  EXPECT_EQ(bios::cursor_row(), 0);
  EXPECT_EQ(bios::peek_screen(0xB800, 0), 0x0720);
  EXPECT_EQ(hvtest::final_screen(terminal.text).rows[0], "");
}

TEST_F(BiosScreenTest, WriteCellsAtTheCursorDoesNotMoveIt) {
  bios::set_cursor(1, 78);
  bios::Registers r;
  r.ax = 0x0941;  // 'A'
  r.bx = 0x001F;
  r.cx = 3;  // runs on into the next row
  bios::int10(r);
  EXPECT_EQ(bios::peek_screen(0xB800, 2 * (80 + 78)), 0x1F41);
  EXPECT_EQ(bios::peek_screen(0xB800, 2 * (80 + 79)), 0x1F41);
  EXPECT_EQ(bios::peek_screen(0xB800, 2 * (160)), 0x1F41);
  EXPECT_EQ(bios::cursor_row(), 1);
  EXPECT_EQ(bios::cursor_column(), 78);
  r = {};
  r.ax = 0x0800;
  bios::int10(r);
  EXPECT_EQ(r.ax, 0x1F41);
}

}  // namespace
}  // namespace dos::detail
