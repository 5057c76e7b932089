// hvdos in a terminal window of the wrong size, and the window's title: asked to grow,
// told once, drawn without wrapped rows and drawn again after a resize; the title tells
// the disks in the drives at every change and is given back at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "harness.h"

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
  ASSERT_TRUE(run.read_until(long_line + "\r\n", echoed));
  ASSERT_TRUE(run.read_until("C:\\>", echoed));
  // Asked to grow, and told what the PC needs.
  EXPECT_NE(run.seen().find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_EQ(count(run.seen(), "the PC's screen needs 80 columns and 25 rows"), 1u);
  EXPECT_NE(run.seen().find("this terminal has 60 x 20"), std::string::npos);
  // The typed line and its echo each stay on one row: nothing wraps onto the next.
  auto small = hvtest::final_screen(run.seen(), 20, 60);
  EXPECT_EQ(rows_holding(small, 'q'), 2u) << small.picture();
  // The last character of a line too long for the window stands in its last column.
  for (const auto& row : small.rows) {
    if (row.find('q') != std::string::npos) {
      EXPECT_EQ(row.size(), 60u) << row;
    }
  }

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
