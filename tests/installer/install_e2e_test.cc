// INSTALL C: typed at the prompt of a fresh machine: the launcher INSTALL.COM writes
// "len" and starts INSTALL.EXE, which edits C:\AUTOEXEC.BAT.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/platform_process/small_file_system.h"

namespace {

const std::string fresh_autoexec =
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n";
// The temporary file 0xDB 0xDD as the host names it.
const char* const temporary_host_name = "\xE2\x96\x88\xE2\x96\x8C";

bool screen_is_empty(const hvtest::Screen& screen) {
  for (const std::string& row : screen.rows) {
    if (!row.empty()) return false;
  }
  return true;
}

void expect_failure_screen(const hvtest::RunResult& result) {
  EXPECT_EQ(result.exit_code, 0);
  hvtest::Screen screen = hvtest::final_screen(result.screen);
  EXPECT_EQ(screen.picture(), R"(
|
|
|
|
|
|
|
|
|
|
The drive mvst be specified as C: or c:|
|
Type INSTALL C: <enter>|
|
|
|
|
|
|
|
|
|
^
|
|
|
)") << screen.paste_form();
}

TEST(InstallE2e, AddsTheLibraryToThePathOfAFreshMachine) {
  hvtest::Machine m;
  hvtest::RunResult result = m.run("install c:");
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV;C:\\HV\r\n"
            "SET COMSPEC=C:\\COMMAND.COM\r\n");
  hvtest::Screen screen = hvtest::final_screen(result.screen);
  EXPECT_TRUE(screen_is_empty(screen)) << screen.picture();
  EXPECT_FALSE(m.exists("C:\\LEN"));
  EXPECT_FALSE(m.exists("C:\\AUTOEXEC.$$$"));
  EXPECT_FALSE(std::filesystem::exists(m.drive('C') / temporary_host_name));
}

// The manual's walk-through: an AUTOEXEC.BAT without C:\HV, INSTALL C: from C:\HV,
// and the next boot finds C:\HV on the PATH.
TEST(InstallE2e, NextBootHasTheLibraryOnThePath) {
  hvtest::Machine m;
  m.write_file("C:\\AUTOEXEC.BAT",
               "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\nSET COMSPEC=C:\\COMMAND.COM\r\n");
  m.write_file("C:\\GO.BAT", "@echo off\r\ncd \\hv\r\ninstall c:\r\n");
  EXPECT_EQ(m.run("c:\\go").exit_code, 0);
  EXPECT_FALSE(m.exists("C:\\HV\\LEN"));
  EXPECT_FALSE(std::filesystem::exists(m.host("C:\\HV") / temporary_host_name));

  hvtest::RunResult next_boot = m.run("set");
  std::vector<std::string> lines = hvtest::appeared_lines(next_boot.screen);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PATH=C:\\DOS;C:\\HV"), lines.end())
      << next_boot.screen;
}

// What the user types, and the PATH line that results.
TEST(InstallE2e, ArgumentsAsTyped) {
  struct {
    const char* line;
    const char* path_line;
  } cases[] = {
      {"install d:", "PATH C:\\DOS;C:\\HV;D:\\HV"},
      {"INSTALL C:", "PATH C:\\DOS;C:\\HV;C:\\HV"},
      {"install \"c:\"", "PATH C:\\DOS;C:\\HV;C:\\HV"},
      {"install c:,d:", "PATH C:\\DOS;C:\\HV;C:\\HV"},
      {"install c:   ", "PATH C:\\DOS;C:\\HV;C:\\HV"},
      {"install c: d:", "PATH C:\\DOS;C:\\HV;C:\\HV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    hvtest::Machine m;
    hvtest::RunResult result = m.run(c.line);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), std::string("@ECHO OFF\r\nPROMPT $P$G\r\n") +
                                                   c.path_line +
                                                   "\r\nSET COMSPEC=C:\\COMMAND.COM\r\n");
    EXPECT_TRUE(screen_is_empty(hvtest::final_screen(result.screen)));
  }
}

// A read-only "len" left from before cannot be replaced by the launcher, and must not
// speak for this command: the installer fails on it and leaves everything alone.
TEST(InstallE2e, ReadOnlyLen) {
  hvtest::Machine m;
  m.write_file("C:\\LEN", "d:\r\n");
  std::filesystem::permissions(m.host("C:\\LEN"), std::filesystem::perms::owner_read);
  expect_failure_screen(m.run("install c:", "x"));
  EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), fresh_autoexec);
  EXPECT_EQ(m.read_file("C:\\LEN"), "d:\r\n");
}

TEST(InstallE2e, RefusedArgumentsShowTheFailureScreen) {
  for (const char* line : {"install c", "install", "install \"c\":", "install ,c:"}) {
    SCOPED_TRACE(line);
    hvtest::Machine m;
    expect_failure_screen(m.run(line, "x"));
    EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), fresh_autoexec);
    EXPECT_FALSE(m.exists("C:\\LEN"));
  }
}

TEST(InstallE2e, AnExtendedKeyEndsTheFailureScreen) {
  hvtest::Machine m;
  expect_failure_screen(m.run("install c", hvtest::keys::f1));
}

TEST(InstallE2e, NoLen) {
  hvtest::Machine m;
  expect_failure_screen(m.run("c:\\hv\\install.exe", "x"));
  EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), fresh_autoexec);
}

TEST(InstallE2e, NoAutoexecIsNotCreated) {
  hvtest::Machine m;
  std::filesystem::remove(m.host("C:\\AUTOEXEC.BAT"));
  expect_failure_screen(m.run("c:\\hv\\install c:", "x"));
  EXPECT_FALSE(m.exists("C:\\AUTOEXEC.BAT"));
  EXPECT_FALSE(m.exists("C:\\AUTOEXEC.$$$"));
  EXPECT_FALSE(m.exists("C:\\LEN"));
  EXPECT_FALSE(std::filesystem::exists(m.drive('C') / temporary_host_name));
}

TEST(InstallE2e, ReadOnlyAutoexecIsLeftAlone) {
  hvtest::Machine m;
  std::filesystem::permissions(m.host("C:\\AUTOEXEC.BAT"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  expect_failure_screen(m.run("install c:", "x"));
  EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), fresh_autoexec);
  EXPECT_FALSE(std::filesystem::exists(m.drive('C') / temporary_host_name));
}

// Run from A: with a floppy that has room for "len" but not for the temporary file.
// (C: is the host's disk, so a disk that fills up in the second pass is shown with
// an in-memory disk in install_flow_test.)
TEST(InstallE2e, FullFloppyInTheFirstPassLeavesAutoexec) {
  hvtest::Machine m;
  std::string autoexec = fresh_autoexec;
  for (int i = 0; i < 40; ++i) autoexec += "REM a line that makes the edited text longer\r\n";
  m.write_file("C:\\AUTOEXEC.BAT", autoexec);
  // 1,457,664 bytes on an empty disk in 512-byte clusters: leave two clusters free.
  m.write_file("A:\\FILLER.BIN", std::string(1457664 - 1024, 'F'));
  m.write_file("C:\\GO.BAT", "@echo off\r\na:\r\ninstall c:\r\n");
  expect_failure_screen(m.run("c:\\go", "x"));
  EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"), autoexec);
  EXPECT_FALSE(m.exists("A:\\LEN"));
  EXPECT_FALSE(std::filesystem::exists(m.drive('A') / temporary_host_name));
}

// INSTALL C: on a C: that fills up in the second pass (the host's file system has
// room for the temporary file and not for the new AUTOEXEC.BAT beside it): the failure
// screen, AUTOEXEC.BAT as it was, and nothing of the installer's left on the drive.
TEST(InstallE2e, FullDiskInTheSecondPassLeavesNoFileOfTheInstallers) {
  const char* const script = R"(
small="$1"; out="$2"
mount -t tmpfs -o size=1m tmpfs "$small" || exit 0
: > "$out/mounted"
export HVDOS_MACHINE="$small/m"
"$HVDOS" disk A > /dev/null 2>&1 || exit 0
{ printf 'PATH C:\\DOS;C:\\HV\r\n'; i=0
  while [ $i -lt 2500 ]; do printf 'REM a line that makes the edited text longer\r\n'; i=$((i+1)); done
} > "$small/m/C/AUTOEXEC.BAT"
cp "$small/m/C/AUTOEXEC.BAT" "$out/autoexec.before"
dd if=/dev/zero of="$small/spare" bs=4k count=40 2>/dev/null
dd if=/dev/zero of="$small/fill" bs=4k 2>/dev/null
rm "$small/spare"
echo x | HVDOS_SCREEN="$out/screen" "$HVDOS" /C "install c:" > /dev/null 2> "$out/err"
echo $? > "$out/rc"
cp "$small/m/C/AUTOEXEC.BAT" "$out/autoexec.after"
ls -A "$small/m/C" > "$out/names"
)";
  hvtest::Machine machine;
  auto run = hvtest::run_on_small_file_system(machine, script);
  if (!run.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  const std::string screen = hvtest::host_file_text(run.out / "screen");
  EXPECT_EQ(hvtest::host_file_text(run.out / "rc"), "0\n")
      << hvtest::host_file_text(run.out / "err");
  hvtest::RunResult shown;
  shown.exit_code = 0;
  shown.screen = screen;
  expect_failure_screen(shown);
  EXPECT_EQ(hvtest::host_file_text(run.out / "autoexec.after"),
            hvtest::host_file_text(run.out / "autoexec.before"));
  const std::string names = hvtest::host_file_text(run.out / "names");
  EXPECT_EQ(names.find(temporary_host_name), std::string::npos) << names;
  EXPECT_EQ(names.find("AUTOEXEC.$$$"), std::string::npos) << names;
  EXPECT_EQ(names.find("LEN"), std::string::npos) << names;
}

// A file of the user's named AUTOEXEC.$$$, and one named like the temporary file, plain
// or read-only: both stay as they were, and AUTOEXEC.BAT is edited all the same.
TEST(InstallE2e, UsersFilesOfTheInstallersNamesAreLeftAlone) {
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "plain");
    hvtest::Machine m;
    m.write_file("C:\\AUTOEXEC.$$$", "the user's own notes\r\n");
    std::filesystem::path user_temporary = m.drive('C') / temporary_host_name;
    { std::ofstream(user_temporary, std::ios::binary) << "the user's block file"; }
    if (read_only) {
      for (const auto& p : {m.host("C:\\AUTOEXEC.$$$"), user_temporary}) {
        std::filesystem::permissions(p, std::filesystem::perms::owner_read);
      }
    }
    hvtest::RunResult result = m.run("install c:");
    EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
    EXPECT_TRUE(screen_is_empty(hvtest::final_screen(result.screen)))
        << hvtest::final_screen(result.screen).picture();
    EXPECT_EQ(m.read_file("C:\\AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV;C:\\HV\r\n"
              "SET COMSPEC=C:\\COMMAND.COM\r\n");
    EXPECT_EQ(m.read_file("C:\\AUTOEXEC.$$$"), "the user's own notes\r\n");
    std::ifstream in(user_temporary, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the user's block file");
    // Nothing of the installer's own is left beside them.
    EXPECT_FALSE(m.exists("C:\\AUTOEXE1.$$$"));
    EXPECT_FALSE(std::filesystem::exists(m.drive('C') / (std::string(temporary_host_name) + "1")));
    EXPECT_FALSE(m.exists("C:\\LEN"));
  }
}

}  // namespace
