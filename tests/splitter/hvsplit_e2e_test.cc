// HVSPLIT.EXE on a fresh machine, started through COMMAND.COM as a user or the manager
// would start it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

// Byte i is (i * 13 + i / 509) % 256. The first term alone repeats after 256 bytes, so two swapped
// blocks would look alike; the second shifts the pattern by one after each 509 bytes. Byte 0 is 0,
// while byte 40960, where the second large block starts, is 80.
std::string bytes_of(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 13 + i / 509) % 256);
  return s;
}

// The rows of the final screen from the first one that holds `first` on.
std::vector<std::string> rows_from(const hvtest::Screen& screen, const std::string& first) {
  std::vector<std::string> rows = screen.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(first) != std::string::npos) {
      return std::vector<std::string>(rows.begin() + static_cast<long>(i), rows.end());
    }
  }
  // No match gives an empty list, so a caller's check on the number of rows fails before rows[0]
  // is touched.
  return {};
}

// 1000000 bytes at 327680 a file fill three files with 983040 bytes and leave 16960 for the
// fourth. Standard output goes to NUL, yet the rows are expected all the same: the progress text
// must reach the screen by another way.
TEST(HvsplitOnTheMachine, ASuccessfulRunWithOutputToNul) {
  hvtest::Machine m;
  std::string source = bytes_of(1000000);
  m.write_file("C:\\HV\\BIG.ZIP", source);
  hvtest::RunResult r = m.run("C:\\HV\\HVSPLIT.EXE C:\\HV\\BIG.ZIP /s327680 /l > NUL");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_bytes;
  hvtest::Screen screen = hvtest::final_screen(r.screen);
  std::vector<std::string> rows = rows_from(screen, "Splitting file:");
  ASSERT_EQ(rows.size(), 6u) << screen.picture();
  EXPECT_EQ(rows[0], "Splitting file: \"C:\\HV\\BIG.ZIP\"");
  EXPECT_EQ(rows[1], " Creating file: C:\\HV\\BIG.1, writing 327680 bytes...finished.");
  EXPECT_EQ(rows[2], " Creating file: C:\\HV\\BIG.2, writing 327680 bytes...finished.");
  EXPECT_EQ(rows[3], " Creating file: C:\\HV\\BIG.3, writing 327680 bytes...finished.");
  EXPECT_EQ(rows[4], " Creating file: C:\\HV\\BIG.4, writing 16960 bytes...finished.");
  // The time differs from run to run, so just the text on both sides of the number is compared; "
  // seconds." is 9 characters long.
  EXPECT_EQ(rows[5].rfind("Amount of time: ", 0), 0u) << rows[5];
  EXPECT_EQ(rows[5].substr(rows[5].size() - 9), " seconds.");
  EXPECT_EQ(hvtest::count_bel(r.screen), 0);
  std::string joined;
  for (int n = 1; n <= 4; ++n) joined += m.read_file("C:\\HV\\BIG." + std::to_string(n));
  EXPECT_EQ(joined, source);
  EXPECT_EQ(m.read_file("C:\\HV\\BIG.ZIP"), source);
  // The fourth file stops short of the limit, so no empty file follows it.
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.5"));
}

// The source is exactly one limit long. A file that reaches its limit is followed by another, so
// GAME.2 is made with 0 bytes. The batch file passes a bare name, so the screen shows it without a
// path, and in upper case.
TEST(HvsplitOnTheMachine, AsTheManagerCallsItFromTheLibraryDirectory) {
  hvtest::Machine m;
  m.write_file("C:\\HV\\GAME.ZIP", bytes_of(327680));
  m.write_file("C:\\SPLITIT.BAT", "@echo off\r\ncd \\hv\r\nhvsplit GAME.zip /s327680 /l > NUL\r\n");
  hvtest::RunResult r = m.run("SPLITIT");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_bytes;
  EXPECT_EQ(m.read_file("C:\\HV\\GAME.1"), bytes_of(327680));
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.2"));
  EXPECT_EQ(m.read_file("C:\\HV\\GAME.2"), "");
  std::vector<std::string> rows = rows_from(hvtest::final_screen(r.screen), "Splitting file:");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Splitting file: \"GAME.ZIP\"");
  EXPECT_EQ(rows[2], " Creating file: GAME.2, writing 0 bytes...finished.");
}

TEST(HvsplitOnTheMachine, CtrlCDuringTheThirdSplitFile) {
  hvtest::Machine m;
  std::string source = bytes_of(1000000);
  m.write_file("C:\\HV\\BIG.ZIP", source);
  // One key is taken per block of 40960 bytes, eight blocks per split file: sixteen
  // ordinary keys go by during the first two, and Ctrl-C comes in the third.
  hvtest::RunResult r =
      m.run("C:\\HV\\HVSPLIT.EXE C:\\HV\\BIG.ZIP /s327680 /l", std::string(16, 'x') + "\x03");
  // A cancelled run also ends with code 0, so a caller can't tell it from a finished one by the
  // exit code.
  EXPECT_EQ(r.exit_code, 0) << r.stderr_bytes;
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(m.exists("C:\\HV\\BIG." + std::to_string(n))) << n;
  }
  EXPECT_EQ(m.read_file("C:\\HV\\BIG.ZIP"), source);
  std::vector<std::string> rows = rows_from(hvtest::final_screen(r.screen), "Splitting file:");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], " Creating file: C:\\HV\\BIG.2, writing 327680 bytes...finished.");
  // Neither a byte count nor "finished." may remain behind the comma.
  EXPECT_EQ(rows[3], " Creating file: C:\\HV\\BIG.3,");
  EXPECT_EQ(rows[4], "User  reak!");
  EXPECT_EQ(hvtest::count_bel(r.screen), 1);
}

// No count is given, so the source is split in two: the limit is 5000 bytes, and blocks of 2048
// are written until it is reached. That gives 6144 bytes and then the remaining 3856.
TEST(HvsplitOnTheMachine, DeleteWithAReadOnlySource) {
  hvtest::Machine m;
  std::string source = bytes_of(10000);
  m.write_file("C:\\RO.DAT", source);
  // The write bits of the host file stand for the DOS read-only attribute here, so all three are
  // taken away.
  std::filesystem::permissions(m.host("C:\\RO.DAT"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  hvtest::RunResult r = m.run("C:\\HV\\HVSPLIT.EXE C:\\RO.DAT A:\\ /d");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_bytes;
  EXPECT_EQ(m.read_file("C:\\RO.DAT"), source);
  EXPECT_EQ(m.read_file("A:\\RO.1") + m.read_file("A:\\RO.2"), source);
  std::vector<std::string> rows = rows_from(hvtest::final_screen(r.screen), "Splitting file:");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], " Creating file: A:\\RO.1, writing 6144 bytes...finished.");
  EXPECT_EQ(rows[2], " Creating file: A:\\RO.2, writing 3856 bytes...finished.");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "Error: C:\\RO.DAT is read-only. Can't delete it!");
  // The refused delete rings the bell once, but the split itself counts as done, so the time row
  // still follows.
  EXPECT_EQ(rows[5].rfind("Amount of time: ", 0), 0u);
  EXPECT_EQ(hvtest::count_bel(r.screen), 1);

  // Without the read-only bit the source goes once it is split.
  m.write_file("C:\\RW.DAT", source);
  EXPECT_EQ(m.run("C:\\HV\\HVSPLIT.EXE C:\\RW.DAT A:\\ -D").exit_code, 0);
  EXPECT_FALSE(m.exists("C:\\RW.DAT"));
  EXPECT_EQ(m.read_file("A:\\RW.1") + m.read_file("A:\\RW.2"), source);
}

TEST(HvsplitOnTheMachine, UsageScreenAndOptionErrors) {
  hvtest::Machine m;
  hvtest::RunResult usage = m.run("C:\\HV\\HVSPLIT.EXE");
  EXPECT_EQ(usage.exit_code, 0);
  std::vector<std::string> rows = rows_from(hvtest::final_screen(usage.screen), "Usage: SPLIT");
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], "Usage: SPLIT [input_filename] [output_filename] [option(s)]");
  EXPECT_EQ(rows[12], "See SPLIT.DOC for more information.");

  m.write_file("C:\\BIG.ZIP", bytes_of(10000));
  // The n in the usage text stands for the number itself: /3 is an option, /n3 is not.
  hvtest::RunResult bad = m.run("C:\\HV\\HVSPLIT.EXE C:\\BIG.ZIP /v /n3");
  EXPECT_EQ(bad.exit_code, 0);
  EXPECT_EQ(rows_from(hvtest::final_screen(bad.screen), "Error:"),
            (std::vector<std::string>{"Error: Invalid option (/n3)"}));
  EXPECT_EQ(hvtest::count_bel(bad.screen), 1);
  EXPECT_FALSE(m.exists("C:\\BIG.1"));

  // A size must be a plain number, so the K makes it invalid. This error has its own wording and
  // quotes the value without the /s.
  hvtest::RunResult limit = m.run("C:\\HV\\HVSPLIT.EXE C:\\BIG.ZIP /s32K");
  EXPECT_EQ(rows_from(hvtest::final_screen(limit.screen), "Size limit"),
            (std::vector<std::string>{"Size limit error! (32K)"}));
}

TEST(HvsplitOnTheMachine, TargetsThatCannotTakeTheSplitFiles) {
  hvtest::Machine m;
  m.write_file("C:\\BIG.ZIP", bytes_of(2000000));
  hvtest::RunResult full = m.run("C:\\HV\\HVSPLIT.EXE C:\\BIG.ZIP A: /l");
  EXPECT_EQ(rows_from(hvtest::final_screen(full.screen), "Error:"),
            (std::vector<std::string>{"Error: Not enoug  s  ce on target drive!"}));
  // A drive that does not exist gives the same message as a full one.
  hvtest::RunResult nodrive = m.run("C:\\HV\\HVSPLIT.EXE C:\\BIG.ZIP Q:\\ /l");
  EXPECT_EQ(rows_from(hvtest::final_screen(nodrive.screen), "Error:"),
            (std::vector<std::string>{"Error: Not enoug  s  ce on target drive!"}));
  EXPECT_FALSE(m.exists("A:\\BIG.1"));
  // NUL.1 and CON.1 are devices to DOS: nothing could be kept there, so nothing is
  // written, and /d keeps the source.
  for (const char* device : {"NUL", "con", "C:\\HV\\PRN.DAT"}) {
    // The names cover lower case and a device name with a directory and an extension, which is
    // still the device.
    SCOPED_TRACE(device);
    hvtest::RunResult r =
        m.run(std::string("C:\\HV\\HVSPLIT.EXE C:\\BIG.ZIP ") + device + " /l /d");
    EXPECT_EQ(rows_from(hvtest::final_screen(r.screen), "Error:"),
              (std::vector<std::string>{"Error: Can't make output file!"}));
    EXPECT_EQ(m.read_file("C:\\BIG.ZIP"), bytes_of(2000000));
  }
  // A lone /? is taken as the input file name, so the run fails on opening it instead of showing
  // the usage.
  hvtest::RunResult missing = m.run("C:\\HV\\HVSPLIT.EXE /?");
  EXPECT_EQ(rows_from(hvtest::final_screen(missing.screen), "Error:"),
            (std::vector<std::string>{"Error: Can't open input file!"}));
}

}  // namespace
