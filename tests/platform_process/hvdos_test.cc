// hvdos end to end: boot, one line, the disk command, the final directory, and a run on
// a real pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(Hvdos, HelpShowsTheUsage) {
  hvtest::Machine machine;
  auto r = machine.hvdos({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.stdout_bytes.find("hvdos /C"), std::string::npos);
  // The machine this run uses, named by HVDOS_MACHINE here.
  EXPECT_NE(r.stdout_bytes.find("Machine folder in use: " + machine.folder().string() + "\n"),
            std::string::npos)
      << r.stdout_bytes;
}

TEST(Hvdos, VersionIsOneLine) {
  hvtest::Machine machine;
  auto r = machine.hvdos({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes.rfind("hvdos ", 0), 0u) << r.stdout_bytes;
  EXPECT_EQ(std::count(r.stdout_bytes.begin(), r.stdout_bytes.end(), '\n'), 1);
}

TEST(Hvdos, VersionNamesTheX86CoreInUse) {
  struct Case {
    const char* variable;  // HVDOS_CPU
    const char* setting;   // the machine's cpu= line
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{
           {"", "", "(x86 core: ours)\n"},
           {"unicorn", "", "(x86 core: unicorn)\n"},
           {"OURS", "", "(x86 core: ours)\n"},
           {"", "cpu=unicorn", "(x86 core: unicorn)\n"},
           {"ours", "cpu=unicorn", "(x86 core: ours)\n"},
           {"bochs", "", "(x86 core: ours; HVDOS_CPU=bochs is no x86 core (ours, unicorn))\n"},
           {"", "cpu=qemu",
            "(x86 core: ours; machine.cfg's cpu=qemu is no x86 core (ours, unicorn))\n"},
       }) {
    hvtest::Machine machine;
    ASSERT_EQ(machine.hvdos({"/C", "ver"}).exit_code, 0);
    if (*c.setting)
      std::ofstream(machine.folder() / "machine.cfg", std::ios::app) << c.setting << "\n";
    auto r = machine.run_program(hvtest::hvdos_path(), {"--version"}, "",
                                 {std::string("HVDOS_CPU=") + c.variable});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.stdout_bytes.find(c.shown), std::string::npos)
        << c.variable << " " << c.setting << ": " << r.stdout_bytes;
  }
}

TEST(Hvdos, DiskCommandListsAndInserts) {
  hvtest::Machine machine;
  auto r = machine.hvdos({"disk", "A", "none"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.stdout_bytes.find("A: no disk"), std::string::npos) << r.stdout_bytes;
  r = machine.hvdos({"disk", "A", "1"});
  EXPECT_NE(r.stdout_bytes.find("* 1"), std::string::npos) << r.stdout_bytes;
  r = machine.hvdos({"disk", "A", "7"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.stderr_bytes.find("hvdos:"), std::string::npos);
  r = machine.hvdos({"disk", "Q"});
  EXPECT_NE(r.exit_code, 0);
}

// An application folder from the host comes in, runs under DOS through its aliases,
// and goes out again with the changes DOS made.
TEST(Hvdos, ImportAndExportCarryAFolderBothWays) {
  hvtest::Machine machine;
  const fs::path src = machine.folder() / "host app";
  fs::create_directories(src / "data files");
  const std::string batch = "@echo off\r\necho run>>C:\\HOSTAP~1\\LOG.TXT\r\n", level = "level";
  std::ofstream(src / "Start Here.bat", std::ios::binary) << batch;
  std::ofstream(src / "data files" / "level one.dat", std::ios::binary) << level;
  auto r = machine.hvdos({"import", src.string(), "C:\\"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_bytes;
  EXPECT_EQ(r.stdout_bytes, "2 files, 2 folders, " + std::to_string(batch.size() + level.size()) +
                                " bytes copied\n");
  r = machine.run("DIR C:\\HOSTAP~1");  // DIR shows the aliases
  const auto lines = hvtest::appeared_lines(r.screen);
  for (const char* alias : {"STARTH~1 BAT", "DATAFI~1     <DIR>"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(alias, 0) == 0; }))
        << alias << "\n"
        << r.screen;
  }
  r = machine.run("C:\\HOSTAP~1\\STARTH~1");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const fs::path out = machine.folder() / "out";
  fs::create_directories(out);
  r = machine.hvdos({"export", "C:\\HOSTAP~1", out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_bytes;
  auto text = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(text(out / "host app" / "data files" / "level one.dat"), level);
  EXPECT_EQ(text(out / "host app" / "Start Here.bat"), batch);
  EXPECT_EQ(text(out / "host app" / "LOG.TXT"), "run\r\n");
  r = machine.hvdos({"import", (machine.folder() / "nothing here").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_bytes.find("hvdos import: "), std::string::npos) << r.stderr_bytes;
  EXPECT_EQ(machine.hvdos({"export", "C:\\X"}).exit_code, 2);
}

// A DOS path ending in "\\" names a directory: the file goes into it, and the directory
// is made when it is not there; a file of that name, or a missing parent, is refused
// and leaves the drive as it was.
TEST(Hvdos, ImportIntoADirectoryNamedWithATrailingBackslash) {
  hvtest::Machine machine;
  const fs::path note = machine.folder() / "NOTE.TXT";
  std::ofstream(note, std::ios::binary) << "a note\r\n";
  machine.write_file("C:\\PLAIN", "a file of the user's");
  struct Case {
    std::string to;
    int exit_code;
    std::string lands, refusal;
  } cases[] = {
      {"C:\\MYAPP\\", 0, "C:\\MYAPP\\NOTE.TXT", ""},
      {"C:\\MYAPP\\", 0, "C:\\MYAPP\\NOTE.TXT", ""},  // now there: into it again
      {"A:\\SUB\\", 0, "A:\\SUB\\NOTE.TXT", ""},
      {"C:\\MYAPP", 0, "C:\\MYAPP\\NOTE.TXT", ""},  // an existing directory, as ever
      {"C:\\PLAIN\\", 1, "", "a file, not a directory"},
      {"C:\\NO\\SUCH\\", 1, "", "no such directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto r = machine.hvdos({"import", note.string(), c.to});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.stderr_bytes;
    if (!c.lands.empty()) {
      EXPECT_EQ(r.stdout_bytes, "1 file, 0 folders, 8 bytes copied\n");
      EXPECT_EQ(machine.read_file(c.lands), "a note\r\n");
    } else {
      EXPECT_NE(r.stderr_bytes.find(c.refusal), std::string::npos) << r.stderr_bytes;
    }
  }
  EXPECT_EQ(machine.read_file("C:\\PLAIN"), "a file of the user's");
  EXPECT_FALSE(machine.exists("C:\\NO"));
  auto dir = machine.run("DIR C:\\MYAPP", "", false);
  EXPECT_NE(dir.stdout_bytes.find("        1 file(s)"), std::string::npos) << dir.stdout_bytes;
}

// Everything in `folder` but what matches none of `but`: what a run made there.
std::vector<std::string> names_in(const fs::path& folder, const fs::path& but) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    if (it->path() == but) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string n = it->path().filename().string();
    if (n.rfind("run", 0) != 0) out.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An alias file planted in a directory of the drive names a host file four folders up;
// no DOS command that makes a name goes there, and the copy that would plant it is
// refused.
TEST(Hvdos, APlantedAliasLeadsNoCommandOutOfTheDrive) {
  const struct {
    const char* line;
    bool folder;
  } cases[] = {
      {"echo x> C:\\GAME\\EVIL.TXT", false},   {"REN C:\\GAME\\GAME.BAT EVIL.TXT", false},
      {"MD C:\\GAME\\EVIL.TXT", true},         {"COPY C:\\AUTOEXEC.BAT C:\\GAME\\EVIL.TXT", false},
      {"pkunzip -d C:\\HV\\EVIL c:\\", false},  // EVIL.ZIP holds GAME/EVIL.TXT
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    hvtest::Machine machine;
    const fs::path above = machine.folder().parent_path();
    std::ofstream(above / "canary.txt") << "keep me";
    const fs::path plant = above / "plant";
    fs::create_directories(plant);
    std::ofstream(plant / ".hvdos-alias") << "EVIL.TXT/../../../ESCAPED.TXT\n";
    machine.write_file("C:\\GAME\\EVIL.TXT", "x");
    machine.write_file("C:\\Z.BAT", "@echo off\r\ncd \\hv\r\npkzip -mP EVIL \\GAME\\EVIL.TXT\r\n");
    ASSERT_EQ(machine.run("C:\\Z.BAT").exit_code, 0);
    ASSERT_FALSE(machine.exists("C:\\GAME\\EVIL.TXT"));
    const auto before = names_in(above, machine.folder());

    auto r = machine.hvdos({"import", (plant / ".hvdos-alias").string(), "C:\\GAME"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.stderr_bytes.find(".hvdos-alias is a name of the PC's own bookkeeping files"),
              std::string::npos)
        << r.stderr_bytes;
    EXPECT_FALSE(fs::exists(machine.folder() / "C" / "GAME" / ".hvdos-alias"));
    std::ofstream(machine.folder() / "C" / "GAME" / ".hvdos-alias")
        << "EVIL.TXT/../../../ESCAPED.TXT\n";

    r = machine.run(c.line);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const fs::path evil = machine.folder() / "C" / "GAME" / "EVIL.TXT";
    EXPECT_EQ(fs::is_directory(evil), c.folder);
    EXPECT_EQ(fs::is_regular_file(evil), !c.folder);
    EXPECT_EQ(names_in(above, machine.folder()), before);
    EXPECT_FALSE(fs::exists(machine.folder() / "ESCAPED.TXT"));
    std::ifstream canary(above / "canary.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(canary), {}), "keep me");
  }
}

// A folder that holds links to itself, to the folder above and to nothing comes in
// without them, each named, with a summary that counts them.
TEST(Hvdos, ImportLeavesOutLinksThatAreNoFileInside) {
  hvtest::Machine machine;
  const fs::path src = machine.folder().parent_path() / "linked";
  fs::create_directories(src);
  std::ofstream(src / "A.TXT") << "a";
  for (const char* self : {"a", "b"}) fs::create_symlink(".", src / self);
  fs::create_symlink("..", src / "up");
  fs::create_symlink("missing", src / "dangling");
  fs::create_symlink("A.TXT", src / "B.TXT");
  auto r = machine.hvdos({"import", src.string(), "A:\\"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stdout_bytes,
            "2 files, 1 folder, 2 bytes copied; 4 left out (4 links not followed)\n");
  for (const char* link : {"a", "b", "up", "dangling"})
    EXPECT_NE(r.stderr_bytes.find("hvdos import: left out " + (src / link).string() + ": a link"),
              std::string::npos)
        << link << "\n"
        << r.stderr_bytes;
  EXPECT_EQ(machine.read_file("A:\\LINKED\\B.TXT"), "a");
}

// hvdos export keeps a host file that is there, says so and ends with 1; --overwrite
// replaces it.
TEST(Hvdos, ExportReplacesAHostFileOnlyWhenAsked) {
  hvtest::Machine machine;
  const fs::path out = machine.folder().parent_path() / "SCORES.TXT";
  std::ofstream(out) << "mine";
  auto r = machine.hvdos({"export", "C:\\GAME\\SCORES.TXT", out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_bytes.find("left out " + out.string() +
                                ": a file of that name is there; left as it is"),
            std::string::npos)
      << r.stderr_bytes;
  std::ifstream kept(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  r = machine.hvdos({"export", "--overwrite", "C:\\GAME\\SCORES.TXT", out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_bytes;
  std::ifstream replaced(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}),
            machine.read_file("C:\\GAME\\SCORES.TXT"));
}

// A relative HVDOS_SCREEN names one file in the folder hvdos started in, for every
// program of the session (each runs in the host folder of its DOS directory).
TEST(Hvdos, ARelativeScreenFileIsOneFileWhereHvdosStarted) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\ECHO.COM", "test-echo");
  const fs::path here = machine.folder().parent_path() / "here";
  fs::create_directories(here);
  auto r =
      machine.run_program("/bin/sh",
                          {"-c", "cd \"$1\" && exec env HVDOS_SCREEN=screen.txt \"$2\" /C \"$3\"",
                           "sh", here.string(), hvtest::hvdos_path().string(), "C:\\T\\ECHO hello"},
                          "", {"HVDOS_STDOUT=screen"});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes << r.stderr_bytes;
  std::ifstream in(here / "screen.txt");
  const std::string screen(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(screen.find("tail=[ hello]"), std::string::npos) << screen;
  for (const auto& e : fs::recursive_directory_iterator(machine.folder()))
    EXPECT_NE(e.path().filename(), "screen.txt") << e.path();
}

TEST(Hvdos, RunsAProgramLineAndEndsWithItsExitCode) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\EXIT.COM", "test-exit");
  machine.list_host_program("C:\\T\\ECHO.COM", "test-echo");
  auto r = machine.run("C:\\T\\EXIT 4");
  EXPECT_EQ(r.exit_code, 4) << r.stderr_bytes << r.screen;
  // DOS standard output is the screen here (the harness asks for it).
  r = machine.run("C:\\T\\ECHO hello");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, "");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "tail=[ hello]"), lines.end()) << r.screen;
  // Without it, hvdos's own standard output receives it.
  r = machine.run("C:\\T\\ECHO hello", "", false);
  EXPECT_NE(r.stdout_bytes.find("tail=[ hello]\r\n"), std::string::npos) << r.stdout_bytes;
}

// How the command interpreter ended, as the host shell sees it: its exit code, 130
// for Ctrl-C (here the key script running out at PAUSE), 131 for Abort at the
// critical-error prompt; those two of hvdos's own say so on standard error, so a
// program's exit code 130 or 131 is told from them.
TEST(Hvdos, ExitCodeTellsHowTheInterpreterEnded) {
  struct Case {
    const char* line;
    std::string keys;
    int exit_code;
    const char* said;  // hvdos's line on standard error, or none
  } cases[] = {
      {"C:\\T\\EXIT 4", "", 4, ""},
      {"C:\\T\\EXIT 0", "", 0, ""},
      {"PAUSE", "", 130, "hvdos: the command interpreter was ended by Ctrl-C (exit code 130)\n"},
      {"DIR A:", "a", 131,
       "hvdos: the command interpreter was aborted at \"Abort, Retry, Fail?\" (exit code 131)\n"},
      {"DIR A:", "f", 0, ""},
      {"C:\\T\\EXIT 130", "", 130, ""},
      {"C:\\T\\EXIT 131", "", 131, ""},
  };
  for (const auto& c : cases) {
    hvtest::Machine machine;
    machine.list_host_program("C:\\T\\EXIT.COM", "test-exit");
    ASSERT_EQ(machine.hvdos({"disk", "A", "none"}).exit_code, 0);
    auto r = machine.run(c.line, c.keys, false);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.line << "\n" << r.screen;
    EXPECT_EQ(r.stderr_bytes, c.said) << c.line;
  }
}

TEST(Hvdos, CwdFileGivesTheFinalDirectory) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\CD.COM", "test-cd");
  fs::path file = machine.folder().parent_path() / "cwd.txt";
  auto r = machine.hvdos({"--cwd-file", file.string(), "/C", "C:\\T\\CD \\GAME"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(fs::canonical(line), fs::canonical(machine.host("C:\\GAME")));

  // Ended on a floppy drive without a disk: no question after the end, the exit code
  // is the program's, and no folder is given.
  ASSERT_EQ(machine.hvdos({"disk", "A", "none"}).exit_code, 0);
  fs::remove(file);
  r = machine.hvdos({"--cwd-file", file.string(), "/C", "C:\\T\\CD A:"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.screen.find("Not ready"), std::string::npos) << r.screen;
  EXPECT_FALSE(fs::exists(file));
}

TEST(Hvdos, DiskHotkeyChangesTheDiskAndTheTitle) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\KEYS.COM", "test-keys");
  machine.write_file("A:\\DATA.TXT", "x");  // the disk has been written to: a new one follows
  auto r = machine.run("C:\\T\\KEYS", hvtest::keys::next_disk_a + "q");
  EXPECT_EQ(r.exit_code, 0);
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "113"), lines.end());  // only q came
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("0")), 0);
  EXPECT_NE(r.screen.find("A: disk 2 of 2"), std::string::npos) << r.screen;
  EXPECT_FALSE(machine.exists("A:\\DATA.TXT"));
}

// hvdos on a pseudo-terminal: keys typed arrive raw, the terminal's mode comes back.
TEST(Hvdos, OnATerminalKeysAreRawAndTheModeIsRestored) {
  hvtest::Machine machine;
  machine.list_host_program("C:\\T\\KEYS.COM", "test-keys");
  hvtest::TerminalRun run(machine, {"/C", "C:\\T\\KEYS"});
  // The terminal's mode before the run, as seen through the master.
  const struct termios before = run.initial_mode();
  ASSERT_TRUE(before.c_lflag & ECHO);

  // hvdos sets the terminal's title (the disks in the drives) once it has booted.
  ASSERT_TRUE(run.read_until("\x1b\\"));
  EXPECT_TRUE(run.wait_for_raw_mode());  // the program sets the mode before it draws
  run.type("a\x1bOP");
  ASSERT_TRUE(run.read_until("59"));
  run.type("q");
  ASSERT_TRUE(run.read_until("113"));
  int status = run.wait();
  EXPECT_NE(run.seen().find("\x1b[r"), std::string::npos)
      << "hvdos gives the scroll region back at the end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const struct termios after = run.mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  auto screen = hvtest::final_screen(run.seen());
  EXPECT_EQ(screen.rows[0], "97");
  EXPECT_EQ(screen.rows[1], "0");
  EXPECT_EQ(screen.rows[2], "59");
}

}  // namespace
