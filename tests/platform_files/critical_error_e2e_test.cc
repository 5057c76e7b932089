// DOS's own question for a floppy drive without a disk, as a user meets it at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

namespace {

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class CriticalErrorTest : public ::testing::Test {
 protected:
  hvtest::Machine pc;
  void SetUp() override {
    // Take the disk out of A:.
    std::ofstream(pc.folder() / "A" / "drive.cfg") << "format=1.44M\ndisk=\n";
  }
};

TEST_F(CriticalErrorTest, AbortEndsTheProgram) {
  auto r = pc.run("dir a:", "a");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1)
      << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?a"), 1);
}

TEST_F(CriticalErrorTest, RetryAfterPuttingADiskInGoesOn) {
  pc.write_file("C:\\HELLO.TXT", "hello\r\n");
  auto r = pc.run("copy c:\\hello.txt a:\\", hvtest::keys::next_disk_a + "r");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1)
      << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?r"), 1);
  EXPECT_EQ(pc.read_file("A:\\HELLO.TXT"), "hello\r\n");
}

TEST_F(CriticalErrorTest, FailMakesTheCallFail) {
  auto r = pc.run("dir a:", "f");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1)
      << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?f"), 1);
}

// Starting a program (a builtin's wait, the interpreter itself, a host program) and
// opening NUL read no disk: with A: current and empty nothing asks until DIR reads it.
TEST_F(CriticalErrorTest, ProgramStartOnTheEmptyCurrentDriveAsksNothing) {
  pc.list_host_program("C:\\T\\ECHO.COM", "test-echo");
  struct Case {
    std::string line, keys, shown;
  } cases[] = {
      {"PAUSE", "x", "Press any key to continue . . ."},
      {"C:\\COMMAND.COM /C PAUSE", "x", "Press any key to continue . . ."},
      {"C:\\T\\ECHO.COM hello", "", "tail=[ hello]"},
      {"PAUSE > NUL\r\nECHO done", "x", "done"},
      {"C:\\COMMAND.COM /C PAUSE > NUL\r\nECHO done", "x", "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    pc.write_file("C:\\T.BAT", "A:\r\n" + c.line + "\r\nDIR\r\nC:\r\n");
    auto r = pc.run("C:\\T.BAT", c.keys + "f");
    auto lines = hvtest::appeared_lines(r.screen);
    auto shown = std::find(lines.begin(), lines.end(), c.shown) - lines.begin();
    auto asked = std::find(lines.begin(), lines.end(), "Not ready reading drive A") - lines.begin();
    EXPECT_LT(shown, static_cast<long>(lines.size())) << hvtest::final_screen(r.screen).picture();
    EXPECT_LT(shown, asked) << "asked before the program had run";
    EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1);
    EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?f"), 1) << "DIR reads the drive";
  }
}

}  // namespace
