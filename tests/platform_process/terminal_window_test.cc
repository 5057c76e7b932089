// hvdos in a terminal window of the wrong size, and the window's title: asked to grow,
// told once, drawn without wrapped rows and drawn again after a resize; the title tells
// the disks in the drives at every change and is given back at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "tests/harness/harness.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

size_t rows_holding(const hvtest::Screen& screen, char c) {
  return static_cast<size_t>(
      std::count_if(screen.rows.begin(), screen.rows.end(),
                    [&](const std::string& r) { return r.find(c) != std::string::npos; }));
}

TEST(TerminalWindow, SmallerThanThePcIsToldOnceAndDrawnWithoutWrapping) {
  hvtest::Machine machine;
  hvtest::TerminalRun run(machine, {}, 20, 60);
  ASSERT_TRUE(run.read_until("C:\\>")) << run.seen();
  const std::string long_line = std::string(70, 'q') + "yz";
  run.type("ECHO " + long_line + "\r");
  size_t echoed = run.seen().size();
  ASSERT_TRUE(run.read_until("C:\\>", echoed));
  // Asked to grow, and told what the PC needs.
  EXPECT_NE(run.seen().find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_EQ(count(run.seen(), "the PC's screen needs 80 columns and 25 rows"), 1u);
  EXPECT_NE(run.seen().find("this terminal has 60 x 20"), std::string::npos);
  // The typed line and its echo each stay on one row: nothing wraps onto the next.
  auto small = hvtest::final_screen(run.seen(), 20, 60);
  EXPECT_EQ(rows_holding(small, 'q'), 2u) << small.picture();
  // A line too long for the window is cut at its edge: what lies past it is not drawn
  // over the last column.
  for (const auto& row : small.rows) {
    if (row.find('q') != std::string::npos) {
      EXPECT_EQ(row.size(), 60u) << row;
      EXPECT_EQ(row.back(), 'q') << row;
    }
  }
  EXPECT_EQ(run.seen().find(long_line), std::string::npos) << "drawn past the window's edge";

  // Made larger, the window gets the whole screen again, the long rows whole.
  size_t before_resize = run.seen().size();
  run.resize(25, 80);
  ASSERT_TRUE(run.read_until("\x1b[2J", before_resize)) << run.seen().substr(before_resize);
  run.type("EXIT\r");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto large = hvtest::final_screen(run.seen().substr(before_resize));
  EXPECT_NE(std::find(large.rows.begin(), large.rows.end(), long_line), large.rows.end())
      << large.picture();
  std::string typed = "C:\\>ECHO " + long_line;
  EXPECT_NE(std::find(large.rows.begin(), large.rows.end(), typed.substr(0, 80)), large.rows.end())
      << large.picture();
  // Told once: the redraw shows the screen as it was, the message no second time.
  EXPECT_EQ(count(run.seen().substr(0, before_resize), "the PC's screen needs"), 1u);
}

// The window made smaller while a program runs (JOT, a real DOS program that draws its
// frame through the BIOS and reads a line below it): told as at the start, the window
// shows the top left of the PC's screen and nothing of what lies outside it, and made
// larger again it shows the whole screen with what was typed meanwhile.
TEST(TerminalWindow, MadeSmallerMidSessionIsToldAndDrawsNothingOutside) {
  struct Case {
    int rows, columns;
  } cases[] = {{18, 80}, {20, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    hvtest::Machine machine;
    hvtest::TerminalRun run(machine, {});
    ASSERT_TRUE(run.read_until("C:\\>")) << run.seen();
    run.type("CD NOTES\rJOT\r");
    // JOT waits for the note with the cursor at the start of its input row (frames may
    // cut its text anywhere, so the cursor's move is what tells it is there).
    ASSERT_TRUE(run.read_until("\x1b[22;9H")) << run.seen();

    const size_t before_shrink = run.seen().size();
    run.resize(c.rows, c.columns);
    ASSERT_TRUE(run.read_until("make the window larger.", before_shrink))
        << run.seen().substr(before_shrink);
    // Each key typed below the window moves the cursor, and the terminal's cursor keeps
    // to the window's last row.
    const std::string last_row_move = "\x1b[" + std::to_string(c.rows) + ";";
    for (char k : std::string("typed")) {
      size_t at = run.seen().size();
      run.type(std::string(1, k));
      ASSERT_TRUE(run.read_until(last_row_move, at, 5000)) << run.seen().substr(at);
    }
    const std::string small_part = run.seen().substr(before_shrink);
    EXPECT_EQ(count(small_part, "the PC's screen needs 80 columns and 25 rows"), 1u);

    const size_t before_grow = run.seen().size();
    run.resize(25, 80);
    ASSERT_TRUE(run.read_until("\x1b[2J", before_grow)) << run.seen().substr(before_grow);
    run.type("\x1b");  // JOT leaves without a note
    ASSERT_TRUE(run.read_until("C:\\NOTES>", before_grow)) << run.seen().substr(before_grow);
    auto large = hvtest::final_screen(
        run.seen().substr(before_grow, run.seen().find("C:\\NOTES>", before_grow) - before_grow));
    auto small = hvtest::final_screen(small_part, c.rows, c.columns);
    // Grown back: the whole screen, the keys typed meanwhile on their row.
    EXPECT_NE(
        std::find_if(large.rows.begin(), large.rows.end(),
                     [](const std::string& r) { return r.find("typed") != std::string::npos; }),
        large.rows.end())
        << large.picture();
    // Small: each row above the two of the message is the PC's row cut at the edge.
    for (int r = 0; r + 2 < c.rows; ++r) {
      std::string expected = large.rows[r];
      // Cut by cells, not bytes: the frame's box drawing takes three bytes a cell.
      size_t bytes = 0;
      for (int cells = 0; bytes < expected.size() && cells < c.columns; ++cells) {
        bytes += (static_cast<unsigned char>(expected[bytes]) >= 0xE0)   ? 3
                 : (static_cast<unsigned char>(expected[bytes]) >= 0xC0) ? 2
                                                                         : 1;
      }
      expected = expected.substr(0, bytes);
      while (!expected.empty() && expected.back() == ' ') expected.pop_back();
      EXPECT_EQ(small.rows[r], expected) << "row " << r << "\n" << small.picture();
    }
    std::string told = small.rows[c.rows - 2] + " " + small.rows[c.rows - 1];
    EXPECT_NE(told.find("the PC's screen needs 80 columns and 25 rows"), std::string::npos)
        << small.picture();
    EXPECT_EQ(told.find("typed"), std::string::npos) << small.picture();
    run.type("EXIT\r");
    int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The title after each disk change: a copy that adds a disk to the set, a disk taken
// out from the host while the session waits; the terminal's own title back at the end.
TEST(TerminalWindow, TitleTellsTheDisksAtEveryChangeAndIsGivenBack) {
  hvtest::Machine machine;
  hvtest::TerminalRun run(machine, {});
  ASSERT_TRUE(run.read_until("C:\\>"));
  const std::string save_title = "\x1b[22;0t", title = "\x1b]0;hvdos  ";
  size_t saved = run.seen().find(save_title);
  ASSERT_NE(saved, std::string::npos);
  EXPECT_LT(saved, run.seen().find(title + "A: disk 1 of 1  B: disk 1 of 1\x1b\\"));

  size_t at = run.seen().size();
  run.type("COPY C:\\AUTOEXEC.BAT A:\\\r");
  ASSERT_TRUE(run.read_until(title + "A: disk 1 of 2  B: disk 1 of 1\x1b\\", at)) << run.seen();

  at = run.seen().size();
  ASSERT_EQ(machine.hvdos({"disk", "A", "none"}).exit_code, 0);
  ASSERT_TRUE(run.read_until(title + "A: no disk  B: disk 1 of 1\x1b\\", at)) << run.seen();

  at = run.seen().size();
  run.type("EXIT\r");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  std::string end = run.seen().substr(at);
  EXPECT_NE(end.find("\x1b[23;0t"), std::string::npos) << end;
  EXPECT_EQ(end.find(title), std::string::npos);       // no title of ours after it
  EXPECT_NE(end.find("\x1b[?7h"), std::string::npos);  // autowrap given back too
}

}  // namespace
