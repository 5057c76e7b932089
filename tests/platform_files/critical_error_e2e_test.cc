// DOS's own question for a floppy drive without a disk, as a user meets it at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/harness/harness.h"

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

// The session's own interpreter (hvdos with no command line) survives Abort as DOS's
// primary COMMAND.COM does: the command and its batch files end, redirections are put
// back, and the prompt comes back, on C: when the current drive has no disk.
TEST_F(CriticalErrorTest, AbortAtThePromptEndsTheCommandNotTheSession) {
  pc.write_file("C:\\T.BAT", "@ECHO OFF\r\nDIR A:\r\nECHO batch went on\r\n");
  struct Case {
    std::string typed, keys, prompt_after;
  } cases[] = {
      {"A:\rDIR\r", "a", "C:\\>"},
      {"A:\rHV GAME\r", "a", "C:\\>"},
      {"DIR A:\r", "a", "C:\\>"},
      {"T\r", "a", "C:\\>"},
      {"DIR A: > C:\\OUT.TXT\r", "a", "C:\\>"},  // ECHO's line comes back to the screen
      {"A:\rDIR\r", hvtest::keys::next_disk_a + "a", "A:\\>"},  // a disk went in first
      {"HV GAME\r", "2xa", "C:\\HV>"},  // HV's own question, after its DRIVE A made A: current
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::ofstream(pc.folder() / "A" / "drive.cfg") << "format=1.44M\ndisk=\n";
    auto r = pc.hvdos({}, c.typed + c.keys + "ECHO still here\rEXIT\r");
    auto lines = hvtest::appeared_lines(r.screen);
    EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
    EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1);
    EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?a"), 1);
    // The interpreter's own lines (its standard output): the prompt of the drive left
    // current, and the next command run.
    EXPECT_NE(r.stdout_bytes.find("\r\n" + c.prompt_after + "ECHO still here\r\nstill here\r\n"),
              std::string::npos)
        << r.stdout_bytes;
    EXPECT_EQ(r.stdout_bytes.find("batch went on"), std::string::npos);
  }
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
