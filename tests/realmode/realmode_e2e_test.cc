// Real DOS programs (assembled with nasm at build time) on a fresh machine, started
// through hvdos and COMMAND.COM as a user starts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

std::string program_bytes(const std::string& file) {
  std::ifstream in(std::filesystem::path(REALMODE_TEST_PROGRAMS) / file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

bool shows(const std::string& recording, const std::string& text) {
  for (const auto& line : hvtest::appeared_lines(recording))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class RealMode : public testing::Test {
 protected:
  // Puts a test program into C:\ under its DOS name.
  void install(const std::string& file) {
    std::string bytes = program_bytes(file);
    ASSERT_FALSE(bytes.empty()) << file;
    m.write_file("C:\\" + upper(file), bytes);
  }
  hvtest::Machine m;
};

// VER and the prompt's $V say the version that a DOS program is told (INT 21h/30h).
TEST_F(RealMode, VerSaysTheVersionProgramsAreTold) {
  install("version.com");
  auto told = m.run("version", "", false);
  ASSERT_EQ(told.exit_code, 0) << told.stdout_bytes;
  ASSERT_FALSE(told.stdout_bytes.empty());
  const std::string version = told.stdout_bytes.substr(0, told.stdout_bytes.find("\r\n"));
  EXPECT_EQ(m.run("ver", "", false).stdout_bytes, "\r\nHVDOS Version " + version + "\r\n");
  m.write_file("C:\\V.BAT", "@PROMPT $V$G\r\nECHO ON\r\nREM\r\n");
  EXPECT_NE(m.run("v", "", false).stdout_bytes.find("HVDOS Version " + version + ">REM"),
            std::string::npos);
}

struct ExitCase {
  std::string argument;
  int code;
};

TEST_F(RealMode, ExitCodeOfAComProgramIsTheErrorlevel) {
  install("exitcode.com");
  for (const ExitCase& c : std::vector<ExitCase>{{"0", 0}, {"7", 7}, {"255", 255}}) {
    auto r = m.run("exitcode " + c.argument, "", false);
    EXPECT_EQ(r.exit_code, c.code) << c.argument << r.screen;
    EXPECT_EQ(r.stdout_bytes, "exit code " + c.argument + "\r\n");
  }
}

TEST_F(RealMode, AnX86CoreNamedWronglyRunsNoProgramAndSaysWhy) {
  install("exitcode.com");
  auto r = m.run_program(hvtest::hvdos_path(), {"/C", "exitcode 7"}, "", {"HVDOS_CPU=bochs"});
  EXPECT_NE(r.exit_code, 7);
  EXPECT_TRUE(shows(r.screen,
                    "This PC cannot run DOS programs: HVDOS_CPU=bochs is no x86 core "
                    "(ours, unicorn)"))
      << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(r.stdout_bytes.find("exit code"), std::string::npos);
}

// Run where the screen is seen nowhere (no terminal, no recording: a script, a
// service), the PC's own line of why a program did not run goes to standard error too.
TEST_F(RealMode, WhyAProgramDidNotRunReachesStandardErrorWhereNoScreenIsSeen) {
  install("exitcode.com");
  auto unseen = m.run_program(hvtest::hvdos_path(), {"/C", "exitcode 7"}, "",
                              {"HVDOS_CPU=bochs", "HVDOS_SCREEN="});
  EXPECT_NE(unseen.exit_code, 7);
  EXPECT_NE(unseen.stderr_bytes.find("This PC cannot run DOS programs: HVDOS_CPU=bochs is no x86 "
                                     "core (ours, unicorn)\n"),
            std::string::npos)
      << unseen.stderr_bytes;
  // Where the screen is seen, the line is on the screen alone.
  auto r = m.run_program(hvtest::hvdos_path(), {"/C", "exitcode 7"}, "", {"HVDOS_CPU=bochs"});
  EXPECT_EQ(r.stderr_bytes.find("This PC cannot run"), std::string::npos) << r.stderr_bytes;
}

TEST_F(RealMode, ComProgramFindsPspTailFcbsEnvironmentAndStackAsDosSetsThem) {
  install("loader.com");
  auto r = m.run("loader ONE B:TWO.TXT");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
}

TEST_F(RealMode, ExeProgramIsLoadedWithItsRelocationsAndStack) {
  install("mzexe.exe");
  auto r = m.run("mzexe");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
}

TEST_F(RealMode, OutputOfADosProgramGoesWhereTheLineRedirectsIt) {
  install("exitcode.com");
  EXPECT_EQ(m.run("exitcode 3 > OUT.TXT").exit_code, 3);
  EXPECT_EQ(m.run("exitcode 4 >> OUT.TXT").exit_code, 4);
  EXPECT_EQ(m.read_file("C:\\OUT.TXT"), "exit code 3\r\nexit code 4\r\n");
  auto r = m.run("exitcode 5 | find \"code\"");
  EXPECT_TRUE(shows(r.screen, "exit code 5")) << r.screen;
}

// Each program checks one group of services itself and ends 0 when all held.
struct SelfCheck {
  const char* program;
  const char* line;
  std::string keys;
};

class ServiceGroups : public RealMode, public testing::WithParamInterface<SelfCheck> {};

TEST_P(ServiceGroups, ProgramFindsEveryAnswerAsDosGivesIt) {
  const SelfCheck& c = GetParam();
  install(c.program);
  auto r = m.run(c.line, c.keys);
  EXPECT_EQ(r.exit_code, 0) << hvtest::final_screen(r.screen).picture();
}

INSTANTIATE_TEST_SUITE_P(RealMode, ServiceGroups,
                         testing::Values(SelfCheck{"files.com", "files", ""},
                                         SelfCheck{"memory.com", "memory", ""},
                                         SelfCheck{"console.com", "console", "ab\x1b[Axyz\rk"},
                                         SelfCheck{"video.com", "video", ""},
                                         SelfCheck{"timer.com", "timer", ""},
                                         SelfCheck{"highseg.com", "highseg", ""}),
                         [](const testing::TestParamInfo<SelfCheck>& info) {
                           std::string name = info.param.program;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(RealMode, CodeLoadedOverCodeRunsAsLoaded) {
  install("overlay.com");
  install("ovl1.bin");
  install("ovl2.bin");
  auto r = m.run("overlay");
  EXPECT_EQ(r.exit_code, 0) << hvtest::final_screen(r.screen).picture();
}

TEST_F(RealMode, FilesOfTheProgramAreOnTheDrive) {
  install("files.com");
  ASSERT_EQ(m.run("files").exit_code, 0);
  // It cleaned up after itself: what it made and removed is gone from the host folder.
  EXPECT_FALSE(m.exists("C:\\TEST1.TXT"));
  EXPECT_FALSE(m.exists("C:\\TEST2.TXT"));
  EXPECT_FALSE(m.exists("C:\\SUB"));
}

TEST_F(RealMode, DirectWritesAndBiosCallsMeetOnTheScreen) {
  install("video.com");
  auto r = m.run("video");
  ASSERT_EQ(r.exit_code, 0);
  auto screen = hvtest::final_screen(r.screen);
  EXPECT_EQ(screen.rows[5].substr(10), "QZZ") << screen.picture();
  EXPECT_EQ(screen.rows[10].substr(0, 1), "A") << screen.picture();
}

TEST_F(RealMode, MonochromeAdapterHasItsTextMemoryAtB000) {
  install("mda.com");
  auto r = m.run_program(hvtest::hvdos_path(), {"/C", "mda"}, "", {"HVDOS_VIDEO=MDA"});
  EXPECT_EQ(r.exit_code, 0) << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(hvtest::final_screen(r.screen).rows[0].substr(0, 4), "MONO");
}

TEST_F(RealMode, ProgramRunsCommandComThroughExec) {
  install("runner.com");
  install("exitcode.com");
  auto r = m.run("runner C:\\COMMAND.COM /C DIR \\HV", "", false);
  EXPECT_NE(r.stdout_bytes.find("Directory of C:\\HV"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("HVSPLIT  EXE"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("word 0000\r\n"), std::string::npos) << r.stdout_bytes;
  // The exit code of a program that the interpreter ran comes back to the DOS program.
  r = m.run("runner C:\\COMMAND.COM /C exitcode 9", "", false);
  EXPECT_NE(r.stdout_bytes.find("exit code 9\r\nword 0009\r\n"), std::string::npos)
      << r.stdout_bytes;
  r = m.run("runner C:\\NONE.COM", "", false);
  EXPECT_NE(r.stdout_bytes.find("error 0002"), std::string::npos) << r.stdout_bytes;
}

struct BreakCase {
  const char* letter;
  std::string keys;
  const char* word;
};

TEST_F(RealMode, CtrlCAndCtrlBreakEndTheProgramOrReachItsHandler) {
  install("runner.com");
  install("brk.com");
  for (const BreakCase& c : std::vector<BreakCase>{
           {"D", "\x03", "word 0100"},      // Ctrl-C at a key read: ended, termination type 1
           {"H", "\x03x", "word 0000"},     // its INT 23h handler IRETs: the read goes on
           {"R", "\x03", "word 0100"},      // its handler ends it
           {"B", "\x1c", "word 0100"},      // Ctrl-Break while it polls DOS
           {"S", "\x1c\x1c", "word 0100"},  // a second Ctrl-Break while it never calls DOS
           {"I", "\x1c\x1c", "word 0100"},  // ... and computes with interrupts off
           {"P", "\x03", "word 0100"},      // Ctrl-C typed while it prints
           {"D", "\x1cx", "word 0100"},     // Ctrl-Break while it waits for a key at DOS
           {"K", "\x1cx", "word 0100"},     // ... at the BIOS: the break word, then DOS
           {"J", "\x1cx", "word 0000"},     // ... with handlers of its own: both run
       }) {
    auto r = m.run(std::string("runner brk.com ") + c.letter, c.keys, false);
    EXPECT_NE(r.stdout_bytes.find(c.word), std::string::npos) << c.letter << r.stdout_bytes;
    if (std::string(c.word) == "word 0100") {
      EXPECT_TRUE(shows(r.screen, "^C")) << c.letter;
    }
  }
}

TEST_F(RealMode, ProgramPollingAKeyScriptThatRanOutEndsAsAfterCtrlC) {
  install("runner.com");
  install("brk.com");
  auto r = m.run("runner brk.com W", "abq", false);
  EXPECT_NE(r.stdout_bytes.find("word 0000"), std::string::npos) << r.stdout_bytes;
  r = m.run("runner brk.com W", "ab", false);
  EXPECT_NE(r.stdout_bytes.find("word 0100"), std::string::npos) << r.stdout_bytes;
  EXPECT_TRUE(shows(r.screen, "End of key input: the program ends as after Ctrl-C"));
}

struct Refusal {
  const char* letter;
  const char* line;
};

// With the machine's hand-overs to DOSBox off (dosbox_e2e_test.cc has them on).
TEST_F(RealMode, WhatThisPcLacksEndsTheProgramWithAMessageAndAnAbnormalEnd) {
  std::ofstream(m.folder() / "machine.cfg", std::ios::app) << "dosbox=off\n";
  install("runner.com");
  install("refuse.com");
  for (const Refusal& c : std::vector<Refusal>{
           {"G", "This PC shows text modes only: REFUSE.COM asked for video mode 13h"},
           {"E", "This PC has no EMS memory: REFUSE.COM called INT 67h function 40h"},
           {"X", "This PC has no XMS memory: REFUSE.COM asked for the XMS driver (INT 2Fh 4310h)"},
           {"K", "This PC gives no raw disk access: REFUSE.COM called INT 13h function 02h"},
           {"R", "This PC gives no raw disk access: REFUSE.COM called INT 25h (disk read)"},
           {"W", "This PC gives no raw disk access: REFUSE.COM called INT 26h (disk write)"},
           {"U", "This PC's CPU has no such instruction: REFUSE.COM ran 0F 0B at "},
           {"S", "This PC does not answer this service: REFUSE.COM called INT 21h function 32h"},
           {"T", "This PC runs no resident programs: REFUSE.COM asked to stay resident"},
       }) {
    auto r = m.run(std::string("runner refuse.com ") + c.letter, "", false);
    EXPECT_TRUE(shows(r.screen, c.line)) << c.letter << "\n"
                                         << hvtest::final_screen(r.screen).picture();
    // The program ended abnormally (termination type 2, exit code 255), its parent went on.
    EXPECT_NE(r.stdout_bytes.find("asking\r\nword 02FF\r\n"), std::string::npos)
        << c.letter << r.stdout_bytes;
    EXPECT_EQ(r.stdout_bytes.find("answered"), std::string::npos) << c.letter;
    EXPECT_EQ(r.exit_code, 0) << c.letter;
  }
}

TEST_F(RealMode, DriveNotReadyGoesToTheProgramsCriticalErrorHandler) {
  install("crit.com");
  install("runner.com");
  ASSERT_EQ(m.hvdos({"disk", "A", "none"}).exit_code, 0);
  auto r = m.run("crit H");
  EXPECT_EQ(r.exit_code, 0) << hvtest::final_screen(r.screen).picture();
  EXPECT_FALSE(shows(r.screen, "Abort, Retry, Fail?"));
  // Without a handler of its own, DOS asks; Fail fails the call, Abort ends the program.
  r = m.run("crit N", "f");
  EXPECT_EQ(r.exit_code, 3) << hvtest::final_screen(r.screen).picture();
  EXPECT_TRUE(shows(r.screen, "Not ready reading drive A"));
  r = m.run("runner crit.com N", "a", false);
  EXPECT_NE(r.stdout_bytes.find("word 0200"), std::string::npos) << r.stdout_bytes;
}

TEST_F(RealMode, ProgramReachesNoHostFileOutsideTheDrives) {
  install("confine.com");
  namespace fs = std::filesystem;
  fs::path outside = m.folder().parent_path();
  std::ofstream(outside / "canary.txt") << "untouched";
  auto r = m.run("confine");
  EXPECT_EQ(r.exit_code, 0) << hvtest::final_screen(r.screen).picture();
  // What tried to climb out landed in the root of C:.
  EXPECT_EQ(m.read_file("C:\\OUTSIDE.TXT"), "inside");
  EXPECT_TRUE(m.exists("C:\\ESCAPED"));
  // A path longer than DOS takes made no file of what its first 128 bytes name.
  EXPECT_FALSE(m.exists("C:\\CUTOF"));
  std::ifstream canary(outside / "canary.txt");
  std::string text((std::istreambuf_iterator<char>(canary)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "untouched");
  for (const fs::path& above : {m.folder(), outside, outside.parent_path()})
    for (const char* name : {"OUTSIDE.TXT", "ESCAPED", "WRAP.BIN"})
      EXPECT_FALSE(fs::exists(above / name)) << above / name;
}

// An unmasked coprocessor exception reaches the program's handler as on a PC/AT (IRQ 13,
// INT 75h, which the BIOS passes on to INT 02h); without one the program goes on, the
// division not done.
TEST_F(RealMode, UnmaskedCoprocessorExceptionReachesTheProgramsHandler) {
  if (const char* cpu = std::getenv("HVDOS_CPU"); cpu && std::string(cpu) == "unicorn")
    GTEST_SKIP() << "Unicorn's x87 raises no interrupt for an unmasked exception";
  install("fpuerr.com");
  for (const char* letter : {"N", "2", "7"}) {
    auto r = m.run(std::string("fpuerr ") + letter, "", false);
    EXPECT_EQ(r.exit_code, 0) << letter << " " << r.stdout_bytes;
  }
}

TEST_F(RealMode, CpuExceptionEndsTheProgramWithAMessageAndAnAbnormalEnd) {
  install("runner.com");
  install("fault.com");
  for (const Refusal& c : std::vector<Refusal>{
           {"Y", "This PC's CPU stopped: FAULT.COM hit a general protection fault at "},
           {"P", "This PC's CPU stopped: FAULT.COM hit a page fault at "},
           {"B", "This PC's CPU stopped: FAULT.COM hit a BOUND range fault at "},
       }) {
    auto r = m.run(std::string("runner fault.com ") + c.letter, "", false);
    EXPECT_TRUE(shows(r.screen, c.line)) << c.letter << "\n"
                                         << hvtest::final_screen(r.screen).picture();
    EXPECT_NE(r.stdout_bytes.find("asking\r\nword 02FF\r\n"), std::string::npos)
        << c.letter << r.stdout_bytes;
    EXPECT_EQ(r.stdout_bytes.find("went on"), std::string::npos) << c.letter;
  }
}

// Files that are no program: EXEC fails as DOS's does, with the error its caller sees,
// and COMMAND.COM says why; nothing runs.
struct NotAProgram {
  const char* name;
  std::string bytes;
  const char* error;    // the word the caller of EXEC gets
  const char* message;  // what COMMAND.COM says
};

std::string mz_header(uint16_t last_page, uint16_t pages, uint16_t relocations) {
  std::string h(32, '\0');
  auto put = [&](size_t at, uint16_t v) {
    h[at] = static_cast<char>(v & 0xFF);
    h[at + 1] = static_cast<char>(v >> 8);
  };
  h[0] = 'M', h[1] = 'Z';
  put(2, last_page);
  put(4, pages);
  put(6, relocations);
  put(8, 2);          // a header of 32 bytes
  put(0x0C, 0xFFFF);  // all the memory there is
  put(0x10, 0x100);   // SP
  put(0x18, 0x1C);    // the relocation table
  // The module: INT 20h.
  return h + std::string("\xCD\x20", 2);
}

TEST_F(RealMode, FileThatIsNoProgramIsRefusedAsDosRefusesIt) {
  install("runner.com");
  for (const NotAProgram& c : std::vector<NotAProgram>{
           {"EMPTY.COM", "", "error 000B", "Invalid format: C:\\EMPTY.COM"},
           {"KERNEL.EXE", mz_header(0x07EA, 0xC000, 0), "error 0008",
            "Program too big to fit in memory"},
           {"SHORT.EXE", mz_header(34, 100, 0), "error 000B", "Invalid format: C:\\SHORT.EXE"},
           {"RELOCS.EXE", mz_header(34, 1, 1000), "error 000B", "Invalid format: C:\\RELOCS.EXE"},
       }) {
    m.write_file(std::string("C:\\") + c.name, c.bytes);
    auto r = m.run(std::string("runner ") + c.name, "", false);
    EXPECT_NE(r.stdout_bytes.find(c.error), std::string::npos) << c.name << r.stdout_bytes;
    r = m.run(c.name);
    EXPECT_TRUE(shows(r.screen, c.message)) << c.name << "\n"
                                            << hvtest::final_screen(r.screen).picture();
    EXPECT_EQ(r.exit_code, 1) << c.name;
  }
  // A header that counts its last page larger than it is still runs, as on DOS.
  m.write_file("C:\\LASTPAGE.EXE", mz_header(0x05EA, 1, 0));
  EXPECT_EQ(m.run("lastpage").exit_code, 0);
}

// On a terminal, Ctrl-Break (Ctrl-\\) acts when it is typed, as the keyboard's interrupt
// sees every key: typed behind a key the computing program has not read, it still
// ends the program, with interrupts on or off.
TEST_F(RealMode, CtrlBreakTypedBehindAnUnreadKeyEndsAComputingProgram) {
  install("brk.com");
  for (const char* letter : {"S", "I"}) {
    SCOPED_TRACE(letter);
    hvtest::TerminalRun run(m, {"/C", std::string("brk ") + letter});
    ASSERT_TRUE(run.wait_for_raw_mode());
    run.type("x");
    run.type("\x1c\x1c");
    EXPECT_TRUE(run.read_until("^C", 0, 5000)) << run.seen();
    EXPECT_TRUE(hvtest::no_processes_within(m, 5000)) << hvtest::processes_of(m).size();
  }
}

// EXEC takes the child's memory from what the parent left free: a .COM keeps all of
// it unless it gives some back, so it can start nothing, as under DOS.
TEST_F(RealMode, ProgramThatKeepsAllItsMemoryCannotStartAnother) {
  install("nest.com");
  auto r = m.run("nest k", "", false);
  EXPECT_EQ(r.stdout_bytes, "error 8\r\nerror 8\r\n") << hvtest::final_screen(r.screen).picture();
}

// Programs one inside another, each a host process of its own: the PC bounds how deep
// they go, and ending the session ends the whole chain at once.
TEST_F(RealMode, ProgramsStartedOneInsideAnotherStopAtTheBoundAndEndWithTheSession) {
  install("nest.com");
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    hvtest::TerminalRun run(m, {"/C", "nest n"});
    ASSERT_TRUE(run.read_until("deepest")) << run.seen();
    EXPECT_NE(run.seen().find("Too many programs running (32 nested): C:\\NEST.COM not started"),
              std::string::npos);
    EXPECT_EQ(hvtest::processes_of(m).size(), 32u);  // hvdos, COMMAND.COM and 30 NEST.COM
    ASSERT_EQ(::kill(run.pid(), sig), 0);
    EXPECT_TRUE(hvtest::no_processes_within(m, 5000)) << hvtest::processes_of(m).size();
    run.wait();
  }
}

}  // namespace
