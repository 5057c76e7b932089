// hvdos on a terminal as a user has it: every way out ends the whole session and gives
// the terminal back; Ctrl-Break at the prompt and the interrupt signal reach the right
// program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

bool same_mode(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag;
}

// SIGTERM, SIGHUP and a closed terminal while HV runs the demo application (hvdos,
// COMMAND.COM, HV and PLAY.EXE all running): nothing of the session is left, and the
// terminal has the mode it had before.
TEST(SessionEnd, EveryWayOutEndsTheWholeSession) {
  struct Case {
    const char* name;
    int signal;  // 0: the terminal is closed
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"terminal closed", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hvtest::Machine machine;
    ASSERT_EQ(machine.run("HV GAME", "1").exit_code, 0);  // GAME.ZIP made
    hvtest::TerminalRun run(machine, {"/C", "HV GAME"});
    struct termios before = run.initial_mode();
    ASSERT_TRUE(before.c_lflag & ECHO);
    ASSERT_TRUE(run.read_until("Press a number"));
    run.type("1");  // RUN: unzip, start PLAY.EXE
    ASSERT_TRUE(run.read_until("Press a key to play")) << run.seen();
    EXPECT_GE(hvtest::processes_of(machine).size(), 4u);
    if (c.signal) {
      ASSERT_EQ(::kill(run.pid(), c.signal), 0);
      int status = run.wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_TRUE(same_mode(run.mode(), before));
      // The scroll region and colours are given back too.
      EXPECT_NE(run.seen().rfind("\x1b[r"), std::string::npos);
    } else {
      run.hang_up();
      run.wait();
    }
    EXPECT_EQ(hvtest::processes_of(machine), std::vector<pid_t>{});
    // The session's files are gone with it.
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(machine.folder() / "sessions", ec));
  }
}

// Ctrl-Break (Ctrl-\ on a raw terminal) at the prompt cancels the line as Ctrl-C does,
// and the session goes on; at a program waiting for a key it ends the program.
TEST(SessionEnd, CtrlBreakAtThePromptCancelsTheLine) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\KEYS.COM", "test-keys");
  hvtest::TerminalRun run(machine, {});
  ASSERT_TRUE(run.read_until("C:\\>"));
  run.type("DIR\x1c");
  ASSERT_TRUE(run.read_until("^C"));
  size_t at = run.seen().size();
  run.type("ECHO still here\r");
  ASSERT_TRUE(run.read_until("still here\r\n", at)) << run.seen();
  EXPECT_EQ(run.seen().find("Volume in drive"), std::string::npos);  // the DIR never ran

  at = run.seen().size();
  run.type("C:\\T\\KEYS\ra");
  ASSERT_TRUE(run.read_until("97", at));
  run.type("\x1c");
  ASSERT_TRUE(run.read_until("^C", at));
  ASSERT_TRUE(run.read_until("C:\\>", at));
  run.type("EXIT\r");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// kill -INT on hvdos is Ctrl-Break for the program that runs innermost (here below
// COMMAND.COM): it ends as on Ctrl-C, and the prompt comes back.
TEST(SessionEnd, InterruptSignalReachesTheRunningProgram) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\KEYS.COM", "test-keys");
  hvtest::TerminalRun run(machine, {});
  ASSERT_TRUE(run.read_until("C:\\>"));
  run.type("C:\\T\\KEYS\ra");
  ASSERT_TRUE(run.read_until("97"));
  size_t at = run.seen().size();
  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  ASSERT_TRUE(run.read_until("^C", at)) << run.seen();
  ASSERT_TRUE(run.read_until("C:\\>", at)) << run.seen();
  // At the prompt it cancels the line, as Ctrl-Break does.
  at = run.seen().size();
  run.type("DIR");
  ASSERT_TRUE(run.read_until("DIR", at));
  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  ASSERT_TRUE(run.read_until("^C", at)) << run.seen();
  run.type("EXIT\r");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.seen().find("Volume in drive"), std::string::npos);
}

// A batch file that starts the interpreter on itself: each level a host process. The
// PC stops the nesting at its bound with a line that says so, the innermost batch goes
// on to its PAUSE, and ending the session then ends every level at once.
TEST(SessionEnd, BatchFilesNestedThroughTheInterpreterStopAtTheBoundAndEndWithTheSession) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    hvtest::Machine machine;
    machine.write_file("C:\\X\\R.BAT", "@C:\\COMMAND.COM /C C:\\X\\R.BAT\r\n@PAUSE\r\n");
    hvtest::TerminalRun run(machine, {"/C", "C:\\X\\R.BAT"});
    ASSERT_TRUE(run.read_until("Press any key")) << run.seen();
    EXPECT_NE(run.seen().find("Too many programs running (32 nested): C:\\COMMAND.COM not started"),
              std::string::npos);
    EXPECT_EQ(hvtest::processes_of(machine).size(), 32u);  // hvdos and 31 COMMAND.COM
    ASSERT_EQ(::kill(run.pid(), sig), 0);
    EXPECT_TRUE(hvtest::no_processes_within(machine, 5000)) << hvtest::processes_of(machine).size();
    run.wait();
  }
}

}  // namespace
