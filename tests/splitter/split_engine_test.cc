/*
 * Runs the whole splitter against a fake disk and a fake screen and checks what a run leaves on
 * both. A test puts files on `dos`, scripts the clock, keys or failures through the fakes' fields
 * and hooks, calls run() and then compares split file sizes, joined contents, screen rows, bells
 * or open handles. Refusals and failures return 0 as well, so the last row, the bell count and the
 * files left behind tell the outcomes apart. Each test starts with fresh fakes from the fixture,
 * but a loop inside one test has to clear the disk or the screen itself.
 */
#include "splitter/split_engine.h"

#include <gtest/gtest.h>

#include "splitter/piece_plan.h"
#include "tests/splitter/splitter_fixture.h"
#include "tests/toolkit/toolkit.h"

namespace hvsplit_test {
namespace {

using hvsplit::SplitResult;

// piece_limit is worked out by hand for the count check at the end of the loop; the run itself is
// given the options alone.
struct SizeCase {
  size_t source_size;
  std::vector<std::string> options;
  int32_t piece_limit;        // what the options make of the source (0: no split)
  std::vector<size_t> sizes;  // empty: no split file at all
};

// Whole blocks, 40960 bytes with /l and 2048 without, go into a file until it reaches its limit.
// With /4, 10000 bytes give a limit of 2500, so a file takes two blocks: 4096, 4096 and the last
// 1808. A file that reaches its limit is followed by another even if the source is used up, hence
// the trailing 0 for 4096 bytes with a limit of 2048. Sources below 4096 bytes, or below 81920
// with /l, are not split.
TEST_F(SplitterRun, SplitSizesTable) {
  const SizeCase cases[] = {
      {1000000, {"/l", "/s327680"}, 327680, {327680, 327680, 327680, 16960}},
      {327680, {"/l", "/s327680"}, 327680, {327680, 0}},
      {81920, {"/l", "/s327680"}, 327680, {81920}},
      {200000, {"/s327680", "/l"}, 327680, {200000}},
      {81919, {"/l", "/s327680"}, 0, {}},
      {10000, {}, 5000, {6144, 3856}},
      {10000, {"/4"}, 2500, {4096, 4096, 1808}},
      {10000, {"/1"}, 10000, {10000, 0}},
      {8000, {"/s9000"}, 6952, {8000, 0}},
      {10000, {"/s5000"}, 2952, {4096, 4096, 1808}},
      {3000, {"/s5000"}, 0, {}},
      {4095, {}, 0, {}},
      {4096, {}, 2048, {2048, 2048, 0}},
      {4096, {"/s4096"}, 4096, {4096, 0}},
      {100000, {"/l"}, 50000, {81920, 18080}},
      {20000, {"/s$1000"}, 4096, {4096, 4096, 4096, 4096, 3616}},
  };
  for (const SizeCase& c : cases) {
    // Without this, BIG.3 of a longer set would still be on the disk and be counted into a shorter
    // one.
    dos.disk.files.clear();
    std::string source = source_bytes(c.source_size);
    dos.put_file("BIG.ZIP", source);
    std::vector<std::string> words = {"BIG.ZIP"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    std::string where = std::to_string(c.source_size) + " bytes";
    for (const auto& o : c.options) where += " " + o;

    EXPECT_EQ(run(words), 0) << where;
    EXPECT_EQ(split_sizes("BIG"), c.sizes) << where;
    // A refused source has nothing to join, and its piece_limit of 0 is no limit to count with.
    if (c.sizes.empty()) continue;
    EXPECT_EQ(joined("BIG"), source) << where;
    EXPECT_EQ(dos.data("BIG.ZIP"), source) << where;
    EXPECT_EQ(dos.open_handles(), 0u) << where;
    // The count made in advance for the refusals agrees with the copy loop.
    bool large = std::find(words.begin(), words.end(), "/l") != words.end();
    EXPECT_EQ(hvsplit::count_split_files(static_cast<int64_t>(c.source_size), c.piece_limit,
                                         hvsplit::mode_sizes(large).block_size),
              static_cast<int64_t>(c.sizes.size()))
        << where;
  }
}

TEST(PiecePlan, PieceLimits) {
  // A size that is a multiple of the block stays as it is. Another size has one block taken off,
  // because a file may run past its limit by less than a block: 9000 becomes 6952, and the file
  // then stops at 8192, still within 9000.
  EXPECT_EQ(hvsplit::piece_limit_for_size(327680, 40960), 327680);
  EXPECT_EQ(hvsplit::piece_limit_for_size(9000, 2048), 6952);
  EXPECT_EQ(hvsplit::piece_limit_for_size(5000, 2048), 2952);
  // For a count, the source size is divided and the remainder dropped: 10001 / 2 is 5000.
  EXPECT_EQ(hvsplit::piece_limit_for_count(10000, 4), 2500);
  EXPECT_EQ(hvsplit::piece_limit_for_count(10001, 2), 5000);
}

TEST_F(SplitterRun, ScreenOfASuccessfulRunWithTheCounterGrownInPlace) {
  dos.put_file("BIG.ZIP", source_bytes(1000000));
  // Hours, minutes, seconds and hundredths at the start and at the end of the run: 2.70 seconds
  // apart.
  dos.times = {{10, 0, 0, 0}, {10, 0, 2, 70}};
  std::vector<std::string> seen_during_first_file;
  int column_during_first_file = -1;
  int checks = 0;
  bios.before_key_check = [&] {
    // Keys are checked before each block, so at the third check two blocks of 40960 are written
    // and the counter stands at 81920.
    if (++checks == 3) {
      seen_during_first_file = bios.used_rows();
      column_during_first_file = bios.cursor_column();
    }
  };
  ASSERT_EQ(run({"BIG.ZIP", "/s327680", "/l"}), 0);
  EXPECT_EQ(hvtest::rows_picture(bios.used_rows()), R"(
|
|
Splitting file: "BIG.ZIP"|
 Creating file: BIG.1, writing 327680 bytes...finished.|
 Creating file: BIG.2, writing 327680 bytes...finished.|
 Creating file: BIG.3, writing 327680 bytes...finished.|
 Creating file: BIG.4, writing 16960 bytes...finished.|
Amount of time: 2.7000 seconds.|
)");
  EXPECT_EQ(hvtest::rows_picture(seen_during_first_file), R"(
|
|
Splitting file: "BIG.ZIP"|
 Creating file: BIG.1, writing 81920 bytes...|
)");
  // The text up to the comma is 22 characters long, so the cursor rests right behind it. The
  // counter is drawn to the right of that spot, and the next count can go over the last one.
  EXPECT_EQ(column_during_first_file, 22);
  EXPECT_EQ(bios.bells, 0);
  EXPECT_EQ(bios.cursor_row(), 8);
  EXPECT_EQ(bios.cursor_column(), 0);
}

TEST_F(SplitterRun, ProgressIsDrawnInTheAttributeFoundUnderTheCursor) {
  // A cell holds the attribute in its high byte and the character in its low byte.
  bios.cells[0][0] = 0x9E20;  // the stream's attribute: yellow on blue (blink dropped)
  bios.cells[1][0] = 0x4F20;  // under the cursor after the first line: white on red
  dos.put_file("BIG.ZIP", source_bytes(10000));
  ASSERT_EQ(run({"BIG.ZIP"}), 0);
  EXPECT_EQ(bios.cells[3][1], 0x1E00 | 'C');   // " Creating file: BIG.1,"
  // Column 22 is the blank after the comma, so the w is at 23. The counter text is 22 characters
  // long, which puts "finished." at 44, back in the stream's attribute.
  EXPECT_EQ(bios.cells[3][23], 0x4F00 | 'w');  // " writing 6144 bytes..."
  EXPECT_EQ(bios.cells[3][44], 0x1E00 | 'f');  // "finished."
}

TEST_F(SplitterRun, CtrlCDuringTheThirdSplitFileTakesBackTheSplitFiles) {
  std::string source = source_bytes(1000000);
  dos.put_file("C:\\HV\\BIG.ZIP", source);
  dos.on_create = [&](const std::string& name) {
    // The key arrives as the third file is created, so two finished files and an open one have to
    // be removed.
    if (name == "C:\\HV\\BIG.3") bios.keys.push_back(0x2E03);
  };
  ASSERT_EQ(run({"C:\\HV\\BIG.ZIP", "/s327680", "/l"}), 0);
  EXPECT_FALSE(dos.has("C:\\HV\\BIG.1"));
  EXPECT_FALSE(dos.has("C:\\HV\\BIG.2"));
  EXPECT_FALSE(dos.has("C:\\HV\\BIG.3"));
  EXPECT_EQ(dos.data("C:\\HV\\BIG.ZIP"), source);
  EXPECT_EQ(dos.open_handles(), 0u);
  std::vector<std::string> rows = bios.used_rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], " Creating file: C:\\HV\\BIG.3,");
  EXPECT_EQ(rows.back(), "User  reak!");
  EXPECT_EQ(bios.bells, 1);
}

// Five blocks give enough key checks for four characters, F1 counting as two. The empty queue at
// the end shows that each was taken, so none is left standing in front of a later Ctrl-C.
TEST_F(SplitterRun, OtherKeysAreTakenAndIgnored) {
  dos.put_file("BIG.ZIP", source_bytes(10000));
  bios.keys = {0x1E61, 0x3B00, 0x011B};  // a, F1 (two halves), Esc
  ASSERT_EQ(run({"BIG.ZIP"}), 0);
  EXPECT_EQ(split_sizes("BIG"), (std::vector<size_t>{6144, 3856}));
  EXPECT_TRUE(bios.keys.empty());
}

TEST_F(SplitterRun, AFloppyThatFillsUpEndsWithDiskFullAfterFinished) {
  std::string source = source_bytes(1000000);
  dos.put_file("BIG.ZIP", source);
  // Something else took 400000 bytes of the disk after its free space was asked.
  dos.disk.capacity['A'] = 1000000;
  dos.on_create = [&](const std::string& name) {
    // The free-space check has passed by now, with room for exactly 1000000 bytes. The cut leaves
    // 600000 - 327680 = 272320 bytes for the second file.
    if (name == "A:\\BIG.1") dos.disk.capacity['A'] = 600000;
  };
  ASSERT_EQ(run({"BIG.ZIP", "A:", "/s327680", "/l"}), 0);
  // Unlike after Ctrl-C or a read error, the files stay, the last one cut short.
  EXPECT_EQ(split_sizes("A:BIG"), (std::vector<size_t>{327680, 272320}));
  EXPECT_EQ(joined("A:BIG"), source.substr(0, 600000));
  EXPECT_EQ(dos.data("BIG.ZIP"), source);
  EXPECT_EQ(dos.open_handles(), 0u);
  std::vector<std::string> rows = bios.used_rows();
  EXPECT_EQ(hvtest::rows_picture(std::vector<std::string>(rows.end() - 4, rows.end())), R"(
 Creating file: A:BIG.1, writing 327680 bytes...finished.|
 Creating file: A:BIG.2, writing 272320 bytes...finished.|
|
Error: Can't write. Disk is full!|
)");
  EXPECT_EQ(bios.bells, 1);
}

// A split file that will not close may lack its last writes: the run says it could not
// write, keeps what it made and, with /d, keeps the source too.
TEST_F(SplitterRun, ASplitFileThatWillNotCloseIsAFailedWrite) {
  // sizes lists the files that are kept: a failed close of BIG.1 stops the run before BIG.2 is
  // made.
  struct {
    const char* failing;
    std::vector<size_t> sizes;
    std::vector<std::string> last_rows;
  } cases[] = {
      {"C:\\BIG.1",
       {6144},
       {" Creating file: BIG.1, writing 6144 bytes...finished.", "",
        "Error: Can't write. Disk is full!"}},
      {"C:\\BIG.2",
       {6144, 3856},
       {" Creating file: BIG.2, writing 3856 bytes...finished.", "",
        "Error: Can't write. Disk is full!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    dos.disk.files.clear();
    std::string source = source_bytes(10000);
    dos.put_file("BIG.ZIP", source);
    dos.fail_close = {c.failing};
    ASSERT_EQ(run({"BIG.ZIP", "/d"}), 0);
    EXPECT_EQ(split_sizes("BIG"), c.sizes);
    EXPECT_EQ(dos.data("BIG.ZIP"), source);
    EXPECT_EQ(dos.open_handles(), 0u);
    std::vector<std::string> rows = bios.used_rows();
    ASSERT_GE(rows.size(), c.last_rows.size());
    // The screen is not cleared between the cases, so the comparison is limited to the last three
    // rows.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()), c.last_rows);
  }
}

TEST_F(SplitterRun, DeleteOnRequestAndAReadOnlySource) {
  dos.put_file("GONE.ZIP", source_bytes(10000));
  ASSERT_EQ(run({"GONE.ZIP", "/d"}), 0);
  EXPECT_FALSE(dos.has("GONE.ZIP"));
  EXPECT_EQ(split_sizes("GONE"), (std::vector<size_t>{6144, 3856}));
  EXPECT_EQ(bios.bells, 0);
}

// The split succeeds and the delete alone is refused, so the time row still follows the error.
// Five hundredths of a second are shown as 0.0500.
TEST_F(SplitterRun, ReadOnlySourceWithDeleteIsSplitAndKept) {
  std::string source = source_bytes(10000);
  dos.put_file("ro.zip", source, /*read_only=*/true);
  dos.times = {{9, 0, 0, 0}, {9, 0, 0, 5}};
  ASSERT_EQ(run({"ro.zip", "-D"}), 0);
  EXPECT_EQ(dos.data("RO.ZIP"), source);
  EXPECT_EQ(joined("RO"), source);
  std::vector<std::string> rows = bios.used_rows();
  EXPECT_EQ(hvtest::rows_picture(std::vector<std::string>(rows.end() - 4, rows.end())), R"(
 Creating file: RO.2, writing 3856 bytes...finished.|
|
Error: RO.ZIP is read-only. Can't delete it!|
Amount of time: 0.0500 seconds.|
)");
  EXPECT_EQ(bios.bells, 1);
}

TEST_F(SplitterRun, AReadErrorIsAnErrorAndNeverDeletesTheSource) {
  std::string source = source_bytes(100000);
  dos.put_file("BIG.ZIP", source);
  // 100000 bytes take 49 reads of 2048, so this failure falls after many files of two blocks each
  // are finished, and those have to go too.
  dos.fail_read_at = 30;
  ASSERT_EQ(run({"BIG.ZIP", "/s4096", "/d"}), 0);
  EXPECT_EQ(dos.data("BIG.ZIP"), source);
  EXPECT_TRUE(split_sizes("BIG").empty()) << "a set without its end must not stay behind";
  EXPECT_EQ(dos.open_handles(), 0u);
  EXPECT_EQ(bios.used_rows().back(), "Error: Can't read input file! No split files were kept.");
  EXPECT_EQ(bios.bells, 1);
}

// A source_size of 0 means that no source file is put on the disk.
struct RefusalCase {
  std::string name;
  std::vector<std::string> words;
  size_t source_size;
  std::string message;
  std::vector<std::string> left_behind;  // new files the run leaves
  bool blank_line_before = true;         // else the message follows a "Creating file:" line
};

// Some outcomes depend on the order of steps. A size limit that is too small is refused with the
// first file already created, so an empty BIG.1 stays. LATER.3 fails after two files are written;
// those are taken back, and the message follows the progress row without a blank one. In the last
// case 999 full files hold the source exactly, and the empty file that must follow makes 1000.
TEST_F(SplitterRun, OutcomesThatStopTheRun) {
  const RefusalCase cases[] = {
      {"missing source", {"NONE.ZIP"}, 0, "Error: Can't open input file!", {}},
      {"lone /?", {"/?"}, 0, "Error: Can't open input file!", {}},
      {"small source",
       {"BIG.ZIP"},
       4095,
       "Error: Source file must be at least 4096 bytes in size!",
       {}},
      {"small source, large mode",
       {"BIG.ZIP", "/l"},
       81919,
       "Error: Source file must be at least 81920 bytes in size!",
       {}},
      {"small limit",
       {"BIG.ZIP", "/s4095"},
       10000,
       "Error: Size limit must be at least 4096 bytes!",
       {"C:\\BIG.1"}},
      {"small limit, large mode",
       {"BIG.ZIP", "/s81919", "/l"},
       100000,
       "Error: Size limit must be at least 81920 bytes!",
       {"C:\\BIG.1"}},
      {"full target", {"BIG.ZIP", "A:"}, 1457665, "Error: Not enoug  s  ce on target drive!", {}},
      {"no disk", {"BIG.ZIP", "B:\\"}, 10000, "Error: Not enoug  s  ce on target drive!", {}},
      {"no such drive", {"BIG.ZIP", "Q:"}, 10000, "Error: Not enoug  s  ce on target drive!", {}},
      {"no drive letter", {"BIG.ZIP", "1:"}, 10000, "Error: Not enoug  s  ce on target drive!", {}},
      {"count 0", {"BIG.ZIP", "/0"}, 10000, "Error: Number of files must be at least 1!", {}},
      {"negative count",
       {"BIG.ZIP", "/-1"},
       10000,
       "Error: Number of files must be at least 1!",
       {}},
      {"first split file", {"BIG.ZIP", "LOCKED"}, 10000, "Error: Can't make output file!", {}},
      {"later split file",
       {"BIG.ZIP", "LATER", "/s4096"},
       20000,
       "Error: Can't make output file!",
       {},
       false},
      {"1000 split files",
       {"BIG.ZIP", "/s4096"},
       4096 * 999,
       "Error: More than 999 split files! Use a larger size limit.",
       {}},
  };
  for (const RefusalCase& c : cases) {
    dos.disk.files.clear();
    // B: is given room but no disk, so its refusal comes from the missing disk and not from a lack
    // of space.
    dos.disk.capacity['B'] = 1457664;
    dos.disk.no_disk = {'B'};
    dos.fail_create = {"C:\\LOCKED.1", "C:\\LATER.3"};
    bios = FakeBios();
    if (c.source_size) dos.put_file("BIG.ZIP", source_bytes(c.source_size));
    // The names from before the run, so that whatever is new afterwards can be listed.
    std::set<std::string> before;
    for (const auto& [name, file] : dos.disk.files) before.insert(name);

    EXPECT_EQ(run(c.words), 0) << c.name;
    EXPECT_EQ(bios.used_rows().back(), c.message) << c.name;
    EXPECT_EQ(bios.used_rows()[bios.used_rows().size() - 2] == "", c.blank_line_before) << c.name;
    EXPECT_EQ(bios.bells, 1) << c.name;
    std::vector<std::string> new_files;
    for (const auto& [name, file] : dos.disk.files) {
      if (!before.count(name)) new_files.push_back(name);
    }
    EXPECT_EQ(new_files, c.left_behind) << c.name;
    for (const auto& name : new_files) EXPECT_EQ(dos.data(name), "") << c.name;
    if (c.source_size) {
      EXPECT_EQ(dos.data("BIG.ZIP"), source_bytes(c.source_size)) << c.name;
    }
    EXPECT_EQ(dos.open_handles(), 0u) << c.name;
  }
}

// 300 files of 4096 bytes and one of 100. A file number held in one byte would wrap after 255 and
// the run would go over its own earlier files.
TEST_F(SplitterRun, MoreThan255SplitFilesWork) {
  std::string source = source_bytes(4096 * 300 + 100);
  dos.put_file("MANY.DAT", source);
  ASSERT_EQ(run({"MANY.DAT", "/s4096"}), 0);
  std::vector<size_t> sizes = split_sizes("MANY");
  ASSERT_EQ(sizes.size(), 301u);
  EXPECT_EQ(sizes[255], 4096u);
  EXPECT_EQ(sizes[300], 100u);
  EXPECT_EQ(joined("MANY"), source);
  // The screen has scrolled many times by now, which leaves the last progress row at 22, above the
  // time.
  EXPECT_EQ(bios.used_rows()[22], " Creating file: MANY.301, writing 100 bytes...finished.");
}

// Without an output name DATA.1 has the base name DATA, so the first split file would overwrite
// the source while it is being read.
TEST_F(SplitterRun, ASourceThatWouldBeItsOwnSplitFileIsRefused) {
  std::string source = source_bytes(10000);
  dos.put_file("DATA.1", source);
  ASSERT_EQ(run({"data.1"}), 0);
  EXPECT_EQ(dos.data("DATA.1"), source);
  EXPECT_FALSE(dos.has("DATA.2"));
  EXPECT_EQ(bios.used_rows().back(),
            "Error: Source file is one of its own split files! Give an output name.");

  // Also through another spelling of the same file, and with a too small size limit.
  ASSERT_EQ(run({"C:\\DATA.1", "\\", "/s10"}), 0);
  EXPECT_EQ(dos.data("DATA.1"), source);

  // A split file number the run does not reach is no conflict.
  dos.put_file("DATA.5", source);
  // 10000 bytes need two files, so number 5 is not reached. The DATA.1 from the earlier steps is
  // overwritten.
  ASSERT_EQ(run({"DATA.5"}), 0);
  EXPECT_EQ(dos.data("DATA.5"), source);
  EXPECT_EQ(dos.data("DATA.1") + dos.data("DATA.2"), source);
}

TEST_F(SplitterRun, ElapsedTimeAcrossMidnight) {
  dos.put_file("BIG.ZIP", source_bytes(10000));
  // Half a second before midnight and 1.20 after it make 1.70.
  dos.times = {{23, 59, 59, 50}, {0, 0, 1, 20}};
  ASSERT_EQ(run({"BIG.ZIP"}), 0);
  EXPECT_EQ(bios.used_rows().back(), "Amount of time: 1.7000 seconds.");
}

// A hundredth counts as ten milliseconds. An end before the start is taken as the next day:
// 86400000 - 86399000 + 500 = 1500. Seconds are shown with four decimals, so 61010 ms is 61.0100.
TEST(SplitClock, MillisecondsAndSeconds) {
  EXPECT_EQ(hvsplit::clock_ms({1, 2, 3, 45}), ((1u * 60 + 2) * 60 + 3) * 1000 + 450);
  EXPECT_EQ(hvsplit::elapsed_ms(1000, 3700), 2700u);
  EXPECT_EQ(hvsplit::elapsed_ms(86399000, 500), 1500u);
  EXPECT_EQ(hvsplit::format_seconds(2700), "2.7000");
  EXPECT_EQ(hvsplit::format_seconds(0), "0.0000");
  EXPECT_EQ(hvsplit::format_seconds(61010), "61.0100");
}

// With the first path the text up to the comma is 57 characters, which leaves 23 on a row of 80,
// while the counter and "finished." need 31. With the deeper path it is 84 characters, so four
// spill onto the next row and the counter has room behind them.
TEST_F(SplitterRun, ALongNameKeepsTheProgressLineOnTheScreen) {
  dos.put_file("BIG.ZIP", source_bytes(10000));
  // The name leaves too little room after it: the counter starts on the next row.
  const std::string dir = "A:\\DIRECTRY\\SUBDIREC\\ANOTHERD\\";
  dos.disk.add_directories(dir);
  ASSERT_EQ(run({"BIG.ZIP", dir + "LONGNAME.X"}), 0);
  std::vector<std::string> rows = bios.used_rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3], " Creating file: " + dir + "LONGNAME.1,");
  EXPECT_EQ(rows[4], " writing 6144 bytes...finished.");
  EXPECT_EQ(rows[5], " Creating file: " + dir + "LONGNAME.2,");
  EXPECT_EQ(rows[6], " writing 3856 bytes...finished.");
  EXPECT_EQ(rows[7].rfind("Amount of time: ", 0), 0u);

  // A name longer than a row wraps, and the counter follows on the row it ends on.
  bios = FakeBios();
  const std::string deep = dir + "FOURTHDI\\FIFTHDIR\\SIXTHDIR\\";
  dos.disk.add_directories(deep);
  ASSERT_EQ(run({"BIG.ZIP", deep + "LONGNAME.X"}), 0);
  rows = bios.used_rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3] + rows[4],
            " Creating file: " + deep + "LONGNAME.1, writing 6144 bytes...finished.");
  EXPECT_EQ(rows[5] + rows[6],
            " Creating file: " + deep + "LONGNAME.2, writing 3856 bytes...finished.");
  EXPECT_EQ(dos.data(deep + "LONGNAME.2").size(), 3856u);
}

TEST_F(SplitterRun, VerifySettingIsPutBackAfterTheRun) {
  dos.put_file("BIG.ZIP", source_bytes(10000));
  dos.verify = false;
  bool verify_during_split = false;
  dos.on_create = [&](const std::string&) { verify_during_split = dos.verify; };
  // /v is given twice on purpose: if the second one saved the setting again, it would save "on",
  // and the run would leave it on.
  ASSERT_EQ(run({"BIG.ZIP", "/v", "/v"}), 0);
  EXPECT_TRUE(verify_during_split);
  EXPECT_FALSE(dos.verify);
}

// The handler is called while BIG.2 is being created. The exit reaches run() as a ProgramExit and
// becomes 255; by then the split files are removed, the handles closed and the verify setting put
// back. The break state is static in Console and outlives a run, so the fixture clears it before a
// test.
TEST_F(SplitterRun, CtrlBreakEndsWithCaretCAndExitCode255) {
  std::string source = source_bytes(1000000);
  dos.put_file("BIG.ZIP", source);
  dos.on_create = [&](const std::string& name) {
    if (name == "C:\\BIG.2") bios.break_handler();
  };
  EXPECT_EQ(run({"BIG.ZIP", "/s327680", "/l", "/v"}), 255);
  ASSERT_NE(bios.break_handler, nullptr);
  EXPECT_EQ(bios.used_rows().back(), " Creating file: BIG.2,^C");
  EXPECT_TRUE(split_sizes("BIG").empty()) << "half a set must not pass for a split";
  EXPECT_EQ(dos.data("BIG.ZIP"), source);
  EXPECT_FALSE(dos.verify);
  EXPECT_EQ(dos.open_handles(), 0u);
}

TEST_F(SplitterRun, UsageScreenForAnEmptyCommandLine) {
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(hvtest::rows_picture(bios.used_rows()), R"(
|
Usage: SPLIT [input_filename] [output_filename] [option(s)]|
|
[options]|
    /n    Where n is the number of files to be created.|
          Default: n = 2, if no value is specified. Max = 99.|
    /d    Delete original file after splitting it.|
    /l    Split extra large files. Use fastest speed!|
    /s    Size limit (in bytes) for all split files. If used, the /n option|
          is ignored. (See SPLIT.DOC on how to use this option.)|
    /v    Verify that all files are correctly written.|
|
|
See SPLIT.DOC for more information.|
)");
  EXPECT_EQ(bios.cursor_row(), 14);
}

TEST_F(SplitterRun, OptionErrorScreens) {
  dos.put_file("BIG.ZIP", source_bytes(10000));
  EXPECT_EQ(run({"BIG.ZIP", "/s32K", "/d"}), 0);
  EXPECT_EQ(hvtest::rows_picture(bios.used_rows()), R"(
|
Size limit error! (32K)|
)");
  EXPECT_EQ(bios.bells, 1);
  EXPECT_TRUE(dos.has("BIG.ZIP"));

  // A fresh screen lets the second error be compared from the top row.
  bios = FakeBios();
  EXPECT_EQ(run({"BIG.ZIP", "/v", "/n3"}), 0);
  EXPECT_EQ(hvtest::rows_picture(bios.used_rows()), R"(
|
|
Error: Invalid option (/n3)|
)");
  EXPECT_EQ(bios.bells, 1);
  // /v stands before the bad option, yet it must have no effect once the command line is refused.
  EXPECT_FALSE(dos.verify);
  EXPECT_FALSE(dos.has("BIG.1"));
}

}  // namespace
}  // namespace hvsplit_test
