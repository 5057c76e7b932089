// Programs of our PC started by a parent: tail, environment, machine state,
// redirection and exit code words.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    for (const char* name : {"echo", "cd", "exit", "keys", "video"})
      machine.list_host_program(std::string("C:\\T\\") + name + ".COM",
                                std::string("test-") + name);
  }
  static fs::path program(const std::string& name) { return fs::path(HVTEST_PROGRAMS) / name; }

  // Runs test-run with `script`; gives its reports (standard error), one a line.
  hvtest::RunResult run_script(const std::string& script, const std::string& keys = "",
                               const std::vector<std::string>& env = {}) {
    fs::path file = machine.folder().parent_path() / "script.txt";
    std::ofstream(file) << script;
    return machine.run_program(program("test-run"), {file.string()}, keys, env);
  }

  hvtest::Machine machine;
};

TEST_F(ProcessTest, ChildGetsTheExactTailItsPathAndTheDosEnvironment) {
  auto r = run_script("set GREETING=hello\nexec C:\\T\\ECHO.COM|  one  \"two\"\tthree \n");
  EXPECT_EQ(r.stderr_bytes, "word=0000\r\n");
  EXPECT_NE(r.stdout_bytes.find("tail=[  one  \"two\"\tthree ]\r\n"), std::string::npos)
      << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("program=C:\\T\\ECHO.COM\r\n"), std::string::npos);
  EXPECT_NE(r.stdout_bytes.find("argv=one|\"two\"|three\r\n"), std::string::npos);
  EXPECT_NE(r.stdout_bytes.find("env:GREETING=hello\r\n"), std::string::npos);
  EXPECT_NE(r.stdout_bytes.find("env:PATH=C:\\DOS;C:\\HV\r\n"), std::string::npos);
  EXPECT_EQ(r.stdout_bytes.find("env:HOME="), std::string::npos);  // not the host's
}

TEST_F(ProcessTest, ChildRunsInTheHostFolderOfTheDosDirectory) {
  auto r = run_script("exec C:\\T\\CD.COM| \\HV\nexec C:\\T\\ECHO.COM|\n");
  EXPECT_NE(r.stdout_bytes.find("cwd=C:\\HV\r\n"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(
      r.stdout_bytes.find("hostcwd=" + fs::canonical(machine.host("C:\\HV")).string() + "\r\n"),
      std::string::npos)
      << r.stdout_bytes;
}

TEST_F(ProcessTest, ChildsDirectoryChangeIsInForceInTheParent) {
  auto r = run_script("cwd\nexec C:\\T\\CD.COM| \\HV\ncwd\nexec C:\\T\\CD.COM| A:\ncwd\n");
  EXPECT_EQ(r.stderr_bytes, "cwd=C:\\\r\nword=0000\r\ncwd=C:\\HV\r\nword=0000\r\ncwd=A:\\\r\n");
}

TEST_F(ProcessTest, RedirectionToNulAndToAFile) {
  auto r = run_script(
      "redirect NUL\nexec C:\\T\\ECHO.COM| hidden\nprint hidden too\nrestore\n"
      "redirect C:\\OUT.TXT\nexec C:\\T\\ECHO.COM| filed\nprint own text\nrestore\n"
      "print visible\n");
  EXPECT_EQ(r.stdout_bytes, "visible\r\n");
  std::string file = machine.read_file("C:\\OUT.TXT");
  EXPECT_NE(file.find("tail=[ filed]"), std::string::npos);
  EXPECT_NE(file.find("own text\r\n"), std::string::npos);
  EXPECT_EQ(file.find("hidden"), std::string::npos);
}

TEST_F(ProcessTest, ExitCodeWords) {
  struct Case {
    std::string tail, word;
  } cases[] = {
      {" 0", "word=0000"},   {" 4", "word=0004"},     {" ctrlc", "word=0100"},
      {" int", "word=0100"}, {" abort", "word=0200"}, {" break", "word=0007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto r = run_script("exec C:\\T\\EXIT.COM|" + c.tail + "\n");
    EXPECT_EQ(r.stderr_bytes, c.word + "\r\n");
  }
}

TEST_F(ProcessTest, CtrlCAtAKeyReadEndsTheChild) {
  auto r = run_script("exec C:\\T\\KEYS.COM|\nexec C:\\T\\KEYS.COM| raw\n",
                      "a\x03"
                      "b\x03q");
  EXPECT_EQ(r.stderr_bytes, "word=0100\r\nword=0000\r\n");
  EXPECT_EQ(r.stdout_bytes, "97\r\n98\r\n3\r\n113\r\n");
  EXPECT_NE(r.screen.find("^C"), std::string::npos);
}

TEST_F(ProcessTest, CtrlBreakKeyEndsAProgramWithoutABreakHandler) {
  auto r = run_script("exec C:\\T\\KEYS.COM| bios\n",
                      "a\x1c"
                      "b");
  EXPECT_EQ(r.stderr_bytes, "word=0100\r\n");
  EXPECT_EQ(r.stdout_bytes, "1E61\r\n");
}

TEST_F(ProcessTest, ChildNeverLosesKeysItsParentReadAhead) {
  // The first child reads F1 (0, 59) and q; the second gets what is left.
  auto r =
      run_script("exec C:\\T\\KEYS.COM|\nexec C:\\T\\KEYS.COM| bios\n", hvtest::keys::f1 + "q" +
                                                                            "\x1b[A"
                                                                            "\x03"
                                                                            "q");
  EXPECT_EQ(r.stdout_bytes, "0\r\n59\r\n113\r\n4800\r\n2E03\r\n1071\r\n");
}

TEST_F(ProcessTest, EndOfTheKeyScriptEndsAWaitingProgramAsCtrlC) {
  auto r = run_script("exec C:\\T\\KEYS.COM|\n", "x");
  EXPECT_EQ(r.stderr_bytes, "word=0100\r\n");
  EXPECT_EQ(r.stdout_bytes, "120\r\n");
  EXPECT_NE(r.screen.find("End of key input"), std::string::npos);
}

// A real DOS executable (an MZ header, or a .COM of machine code) runs in the PC's x86
// core and gives its exit code word like any other program.
TEST_F(ProcessTest, RealDosExecutableRunsAndGivesItsExitCodeWord) {
  const std::string exe_header("MZ\x25\0\1\0\0\0\2\0\x10\0\xFF\xFF\0\0\0\x01\0\0\0\0\0\0\x1C\0\0\0",
                               28);
  machine.write_file("C:\\T\\OLD.EXE",
                     exe_header + std::string(4, '\0') + std::string("\xB8\x06\x4C\xCD\x21", 5));
  machine.write_file("C:\\T\\OLD.COM",
                     std::string("\xB4\x09\xBA\x0C\x01\xCD\x21\xB8\x05\x4C\xCD\x21hi$", 15));
  auto r = run_script(
      "exec C:\\T\\OLD.EXE|\nexec C:\\T\\OLD.COM|\nexec C:\\T\\NONE.COM|\nexec C:\\NONE\\X.COM|\n");
  EXPECT_EQ(r.stderr_bytes, "word=0006\r\nword=0005\r\nerror=2\r\nerror=3\r\n");
  EXPECT_NE(r.stdout_bytes.find("hi"), std::string::npos) << r.stdout_bytes;
}

// A host program file on a drive that the machine does not list: refused, whatever
// it would have done on the host.
TEST_F(ProcessTest, UnlistedHostProgramsAreRefused) {
  fs::path canary = machine.folder().parent_path() / "canary.txt";
  std::ofstream(canary) << "untouched";
  std::string script = "#!/bin/sh\necho overwritten > '" + canary.string() + "'\n";
  machine.write_file("C:\\EVIL.SH", script);
  machine.write_file("C:\\T\\EVIL.COM", script);
  fs::copy_file("/bin/sh", machine.host("C:\\T\\SH.EXE"));
  struct Case {
    const char* line;
    const char* program;
  } cases[] = {
      {"exec C:\\T\\EVIL.COM|\n", "C:\\T\\EVIL.COM"},
      {"exec C:\\T\\SH.EXE| EVIL.SH\n", "C:\\T\\SH.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = run_script(c.line);
    EXPECT_EQ(r.stderr_bytes, "word=0001\r\n");
    std::string shown;  // the message is longer than a row
    for (const auto& line : hvtest::appeared_lines(r.screen)) shown += line;
    EXPECT_EQ(shown,
              std::string(c.program) +
                  " is a host program; this PC runs only the host programs its machine lists");
    EXPECT_EQ(contents(canary), "untouched");
  }
}

// What runs for a listed program file is the host program its line names: the bytes
// on the drive (here a hostile script, without permission bits) never run.
TEST_F(ProcessTest, AListedProgramRunsTheHostProgramItsLineNames) {
  fs::path canary = machine.folder().parent_path() / "canary.txt";
  std::ofstream(canary) << "untouched";
  machine.write_file("C:\\T\\ECHO.COM",
                     "#!/bin/sh\necho overwritten > '" + canary.string() + "'\n");
  fs::permissions(machine.host("C:\\T\\ECHO.COM"), fs::perms::owner_read | fs::perms::owner_write);
  machine.list_host_program("C:\\TOOLS\\MINE.EXE", program("test-echo").string());
  auto r = run_script("exec C:\\T\\ECHO.COM| x\nexec C:\\TOOLS\\MINE.EXE| y\n");
  EXPECT_EQ(r.stderr_bytes, "word=0000\r\nword=0000\r\n");
  EXPECT_NE(r.stdout_bytes.find("tail=[ x]"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("program=C:\\TOOLS\\MINE.EXE"), std::string::npos)
      << r.stdout_bytes;
  EXPECT_EQ(contents(canary), "untouched");
}

TEST_F(ProcessTest, ProbesAndModeAnsweredPerAdapter) {
  struct Case {
    const char* video;
    const char* answer;
  } cases[] = {
      {"MDA", "mode=7 probes=000"},
      {"CGA", "mode=3 probes=000"},
      {"EGA", "mode=3 probes=001"},
      {"VGA", "mode=3 probes=111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    auto r =
        machine.run_program(program("test-video"), {}, "", {std::string("HVDOS_VIDEO=") + c.video});
    EXPECT_EQ(r.stdout_bytes, std::string(c.answer) + "\r\n");
  }
}

TEST_F(ProcessTest, StartedFromAHostShellEachArgumentIsAWord) {
  auto r = machine.run_program(program("test-echo"), {"GAME", "two words"});
  EXPECT_NE(r.stdout_bytes.find("tail=[ GAME \"two words\"]"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("env:COMSPEC=C:\\COMMAND.COM"), std::string::npos);
}

TEST_F(ProcessTest, StartedFromAHostShellInsideTheMachineItsFolderIsTheCurrentDirectory) {
  struct Case {
    fs::path folder;
    std::string cwd;
  } cases[] = {
      {machine.host("C:\\GAME"), "cwd=C:\\GAME"},
      {machine.drive('A'), "cwd=A:\\"},
      {machine.folder().parent_path(), "cwd=C:\\"},  // outside the machine
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto r = machine.run_program("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\"", c.folder.string(),
                                             program("test-echo").string()});
    EXPECT_NE(r.stdout_bytes.find(c.cwd + "\r\n"), std::string::npos) << r.stdout_bytes;
  }
}

}  // namespace
