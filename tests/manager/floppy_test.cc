// HV with the floppy drives on a fresh machine: backup, move and update between C: and
// the disk in A:, a zipfile run from the floppy and brought back, a copy that does not
// fit, the reprint of the move/backup menu, a zipfile without command word, a disk
// with only later splitfiles, and a drive with no disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The lines that appeared from the first line equal to `first` on, `n` of them.
Lines lines_from(const RunResult& r, const std::string& first, size_t n) {
  const Lines lines = appeared_lines(r.screen);
  auto it = std::find(lines.begin(), lines.end(), first);
  if (it == lines.end()) return {};
  return trimmed(Lines(it, it + std::min<size_t>(n, lines.end() - it)));
}

// The files DOS sees in a host folder (the platform's dot files aside), by name.
Lines names_in(const fs::path& folder) {
  Lines names;
  if (folder.empty() || !fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(".")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Floppy : public testing::Test {
 protected:
  void SetUp() override {
    // An hour old, so that play's change is newer than the copy PKZIP stored.
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::directory_iterator(m.host("C:\\GAME"))) {
      if (e.is_regular_file()) fs::last_write_time(e.path(), hour_ago);
    }
  }
  Machine m;
};

// The first session's floppy part: back GAME up to A:, delete it on C:, run it from
// the floppy, bring it back.
TEST_F(Floppy, BackupRunFromTheFloppyAndBringBack) {
  const std::string scores = m.read_file("C:\\GAME\\SCORES.TXT");

  // Directory menu, DRIVE A, a key at the disk prompt, ZIP then the move/backup menu,
  // BACKUP.
  RunResult backup = run_hv(m, "GAME", "2x12");
  EXPECT_EQ(rows_picture(lines_from(
                backup, "Disk must be in drive A:...must be disk #1 to process splitfiles", 3)),
            R"(
Disk must be in drive A:...must be disk #1 to process splitfiles|
|
Press any key when ready...|
)") << shown(backup);
  EXPECT_EQ(count_lines(backup, " 1 ZIP then MOVE/BACKUP/SPLIT"), 1) << shown(backup);
  EXPECT_EQ(count_lines(backup, " 2 BACKUP GAME to disk"), 1) << shown(backup);
  EXPECT_EQ(count_lines(backup, "Backing up..."), 1) << shown(backup);
  EXPECT_EQ(rows_picture(screen_rows(backup)), R"(
|
Remove disk from drive bay|
C:\HV|
)") << shown(backup);
  EXPECT_EQ(names_in(m.drive('A')), Lines{"GAME.ZIP"});
  EXPECT_EQ(m.read_file("A:\\GAME.ZIP"), m.read_file("C:\\HV\\GAME.ZIP"));
  EXPECT_FALSE(m.exists("C:\\GAME"));

  // Delete it on C:, then HV GAME finds nothing there: DRIVE A of the not-found menu.
  m.run("DEL C:\\HV\\GAME.ZIP");
  ASSERT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));
  RunResult run = run_hv(m, "GAME", "1x1x");  // DRIVE A, key, RUN on C:, play's key
  EXPECT_EQ(rows_picture(lines_from(run, "Disk containing GAME.zip or GAME.1 must be in A:", 3)),
            R"(
Disk containing GAME.zip or GAME.1 must be in A:|
|
Press any key when ready...|
)") << shown(run);
  EXPECT_EQ(count_lines(run, " 1 RUN on C:"), 1) << shown(run);
  EXPECT_EQ(count_lines(run, "Updating..."), 1) << shown(run);
  EXPECT_EQ(rows_picture(screen_rows(run)), R"(
|
Remove disk from drive bay|
C:\|
)") << shown(run);
  EXPECT_FALSE(m.exists("C:\\GAME")) << "moved back into the floppy's zipfile";
  EXPECT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));

  // Bring it back: COPY zipfile to C:\HV, then RUN there as ever.
  RunResult copy = run_hv(m, "GAME", "1x4");
  EXPECT_EQ(count_lines(copy, "Copying..."), 1) << shown(copy);
  EXPECT_EQ(m.read_file("C:\\HV\\GAME.ZIP"), m.read_file("A:\\GAME.ZIP"));
  EXPECT_EQ(end_position(copy), "C:\\HV");
  RunResult unzip = run_hv(m, "GAME", "32");  // UNZIP, keep the zipfile
  EXPECT_EQ(line_count(m.read_file("C:\\GAME\\SCORES.TXT")), line_count(scores) + 1)
      << "the game played from the floppy kept its score\n"
      << shown(unzip);
}

TEST_F(Floppy, DriveBTakesTheDiskInB) {
  RunResult r = run_hv(m, "GAME", "3x11");  // directory menu, DRIVE B, ZIP, MOVE
  EXPECT_EQ(rows_picture(lines_from(
                r, "Disk must be in drive B:...must be disk #1 to process splitfiles", 3)),
            R"(
Disk must be in drive B:...must be disk #1 to process splitfiles|
|
Press any key when ready...|
)") << shown(r);
  EXPECT_EQ(count_lines(r, " 1457664 bytes free on B:"), 1) << shown(r);
  EXPECT_EQ(names_in(m.drive('B')), Lines{"GAME.ZIP"});
  EXPECT_EQ(names_in(m.drive('A')), Lines{});
  EXPECT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_FALSE(m.exists("C:\\GAME"));
}

TEST_F(Floppy, MoveAndMoveIntoTheDiskZipfile) {
  run_hv(m, "GAME", "1");  // ZIP on C:
  const std::string zipfile = m.read_file("C:\\HV\\GAME.ZIP");
  ASSERT_FALSE(zipfile.empty());

  RunResult move = run_hv(m, "GAME", "5x1");  // zipfile menu, DRIVE A, MOVE
  EXPECT_EQ(count_lines(move, "Moving..."), 1) << shown(move);
  EXPECT_EQ(names_in(m.drive('A')), Lines{"GAME.ZIP"});
  EXPECT_EQ(m.read_file("A:\\GAME.ZIP"), zipfile);
  EXPECT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_EQ(end_position(move), "C:\\");

  // A new directory GAME on C: (a target file and a note) moves into the floppy's
  // zipfile, which keeps what it held.
  m.write_file("C:\\GAME\\GAME.BAT", "@echo off\r\nplay\r\n");
  m.write_file("C:\\GAME\\NOTE.TXT", "a note\r\n");
  RunResult into = run_hv(m, "GAME", "2x1");  // directory menu, DRIVE A, MOVE to zipfile
  EXPECT_EQ(count_lines(into, " 1 MOVE GAME to zipfile on disk"), 1) << shown(into);
  EXPECT_EQ(count_lines(into, "Moving..."), 1) << shown(into);
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_EQ(names_in(m.drive('A')), Lines{"GAME.ZIP"});
  EXPECT_EQ(names_in(m.host("C:\\HV")),
            (Lines{"HV.EXE", "HVINFO.EXE", "HVSPLIT.EXE", "INSTALL.COM", "INSTALL.EXE"}))
      << "no temporary left on C:";
  // Back from the floppy: both the old and the moved files.
  run_hv(m, "GAME", "1x3");  // not-found menu, DRIVE A, UNZIP to C:
  EXPECT_EQ(m.read_file("C:\\GAME\\NOTE.TXT"), "a note\r\n");
  EXPECT_TRUE(m.exists("C:\\GAME\\PLAY.EXE"));
  EXPECT_TRUE(m.exists("C:\\GAME\\SCORES.TXT"));
}

TEST_F(Floppy, UpdateTheDiskZipfileKeepsTheDirectory) {
  run_hv(m, "GAME", "2x12");  // backup to A:, C:\GAME zipped
  run_hv(m, "GAME", "32");    // UNZIP on C:, keep the zipfile
  ASSERT_TRUE(m.exists("C:\\GAME\\SCORES.TXT"));
  m.write_file("C:\\GAME\\SCORES.TXT", "changed on C:\r\n");
  const std::string before = m.read_file("A:\\GAME.ZIP");

  // Directory and zipfile on C:, zipfile on A:: variant Z with its update menu.
  RunResult update = run_hv(m, "GAME", "4x2");
  EXPECT_EQ(count_lines(update, " 2 UPDATE zipfile on disk"), 1) << shown(update);
  EXPECT_EQ(count_lines(update, " Zipfile exists in A:\\"), 1) << shown(update);
  EXPECT_EQ(count_lines(update, " Zipfile exists in C:\\HV"), 2) << shown(update);
  EXPECT_EQ(count_lines(update, "Updating..."), 1) << shown(update);
  EXPECT_NE(m.read_file("A:\\GAME.ZIP"), before);
  EXPECT_EQ(m.read_file("C:\\GAME\\SCORES.TXT"), "changed on C:\r\n");
  EXPECT_EQ(end_position(update), "C:\\GAME");

  // The floppy's copy holds the change.
  fs::remove_all(m.host("C:\\GAME"));
  m.run("DEL C:\\HV\\GAME.ZIP");
  run_hv(m, "GAME", "1x3");
  EXPECT_EQ(m.read_file("C:\\GAME\\SCORES.TXT"), "changed on C:\r\n");
}

TEST_F(Floppy, ZipfileThatDoesNotFitStaysOnC) {
  // The disk is nearly full: the zipfile's copy cannot complete.
  m.write_file("A:\\FILL.DAT", std::string(1400000, 'f'));
  m.write_file("C:\\HV\\BIG.ZIP", std::string(200000, 'z'));
  for (const char* keys : {"5x1k", "5x2k"}) {  // MOVE, BACKUP
    SCOPED_TRACE(keys);
    RunResult r = run_hv(m, "BIG", keys);
    EXPECT_EQ(rows_picture(lines_from(r, "The copy to A: did not complete: the disk is full", 4)),
              R"(
The copy to A: did not complete: the disk is full|
C:\HV\BIG.ZIP was kept|
|
Press any key...|
)") << shown(r);
    EXPECT_EQ(rows_picture(screen_rows(r)), R"(
|
Remove disk from drive bay|
C:\HV|
)") << shown(r);
    EXPECT_EQ(m.read_file("C:\\HV\\BIG.ZIP"), std::string(200000, 'z'));
    EXPECT_EQ(names_in(m.drive('A')), Lines{"FILL.DAT"}) << "no part of it on the floppy";
  }
}

TEST_F(Floppy, CopyOverTheFloppysZipfileThatDoesNotFitPutsItBack) {
  m.write_file("A:\\FILL.DAT", std::string(1400000, 'f'));
  m.write_file("A:\\BIG.ZIP", std::string(1000, 'o'));
  m.write_file("C:\\HV\\BIG.ZIP", std::string(200000, 'z'));
  for (const char* keys : {"5x1k", "5x2k"}) {  // disk zipfile screen: MOVE, UPDATE
    SCOPED_TRACE(keys);
    RunResult r = run_hv(m, "BIG", keys);
    EXPECT_EQ(rows_picture(lines_from(r, "The copy to A: did not complete: the disk is full", 3)),
              R"(
The copy to A: did not complete: the disk is full|
C:\HV\BIG.ZIP was kept|
A:\BIG.ZIP was put back as it was|
)") << shown(r);
    EXPECT_EQ(m.read_file("A:\\BIG.ZIP"), std::string(1000, 'o'));
    EXPECT_EQ(m.read_file("C:\\HV\\BIG.ZIP"), std::string(200000, 'z'));
    EXPECT_EQ(names_in(m.drive('A')), (Lines{"BIG.ZIP", "FILL.DAT"}));
    EXPECT_FALSE(m.exists("C:\\HV\\BIG.$$$"));
  }
}

TEST_F(Floppy, ReprintLeavesTheEarlierLinesOnTheScreen) {
  run_hv(m, "GAME", "1");   // ZIP
  run_hv(m, "GAME", "32");  // UNZIP, keep the zipfile: directory and zipfile
  ASSERT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  ASSERT_TRUE(m.exists("C:\\GAME\\GAME.BAT"));
  // DRIVE A, the move/backup menu, "0" and F1 reprint it below, QUIT.
  RunResult r = run_hv(m, "GAME", "4x0" + keys::f1 + "5");
  const Lines lines = trimmed(appeared_lines(r.screen));
  auto first = std::find(lines.begin(), lines.end(), " 1457664 bytes free on A:");
  ASSERT_NE(first, lines.end()) << shown(r);
  auto second = std::find(first + 1, lines.end(), " 1457664 bytes free on A:");
  ASSERT_NE(second, lines.end()) << shown(r);
  // The menu's 17 lines, then the same 17 again right below them, the banner once.
  EXPECT_EQ(second - first, 17) << shown(r);
  EXPECT_EQ(Lines(first, second), Lines(second, second + 17)) << shown(r);
  EXPECT_EQ(*(second + 16), " Press a number...");
  EXPECT_EQ(*(first - 1), trimmed(banner_rows()[2])) << shown(r);
  EXPECT_EQ(count_lines(r, " 1 MOVE GAME to disk"), 3);
}

TEST_F(Floppy, FloppyZipfileWithoutCommandWordIsUnzippedAndNotRun) {
  run_hv(m, "GAME = NONE", "2x11");  // declare, DRIVE A, ZIP, MOVE
  ASSERT_TRUE(m.exists("A:\\GAME.ZIP"));
  ASSERT_FALSE(m.exists("C:\\GAME"));
  const std::string zipfile = m.read_file("A:\\GAME.ZIP");
  RunResult r = run_hv(m, "GAME", "1x1");  // not-found menu, DRIVE A, RUN on C:
  EXPECT_EQ(rows_picture(lines_from(r, "Unzipping...", 5)), R"(
Unzipping...|
|
Remove disk from drive bay|
|
Command word: NONE|
)") << shown(r);
  EXPECT_TRUE(m.exists("C:\\GAME\\GAME.TGT"));
  EXPECT_TRUE(m.exists("C:\\GAME\\PLAY.EXE"));
  EXPECT_EQ(m.read_file("A:\\GAME.ZIP"), zipfile);
  EXPECT_EQ(end_position(r), "C:\\GAME");
}

TEST_F(Floppy, DiskWithLaterSplitfilesOnlyIsNotFound) {
  m.write_file("A:\\SET.2", "second");
  m.write_file("A:\\SET.3", "third");
  RunResult r = run_hv(m, "SET", "1x");
  EXPECT_EQ(rows_picture(screen_rows(r)), R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
|
 Entered: SET|
|
 Zipfile or splitfile not found on disk|
|
 Remove disk from drive bay|
C:\|
)") << shown(r);
  EXPECT_EQ(names_in(m.drive('A')), (Lines{"SET.2", "SET.3"}));
}

TEST_F(Floppy, NoDiskInTheDriveAbortEndsHv) {
  m.hvdos({"disk", "A", "none"});
  for (const char* args : {"GAME", "NEW"}) {  // drive selection, the not-found menu's
    SCOPED_TRACE(args);
    RunResult r = run_hv(m, args, std::string(args) == "GAME" ? "2xa" : "1xa");
    EXPECT_GE(count_lines(r, "Abort, Retry, Fail?a"), 1) << shown(r);
    EXPECT_EQ(count_lines(r, " 1 ZIP then MOVE/BACKUP/SPLIT"), 0) << shown(r);
    EXPECT_EQ(count_lines(r, " Zipfile or splitfile not found on disk"), 0) << shown(r);
    EXPECT_EQ(count_lines(r, "Remove disk from drive bay"), 0) << shown(r);
  }
  EXPECT_TRUE(m.exists("C:\\GAME\\PLAY.EXE"));

  // The key at the disk prompt, the question, Ctrl-F4 puts the disk in, Retry goes on
  // to the floppy screens.
  RunResult retry = run_hv(m, "GAME", "2x" + keys::next_disk_a + "r2");
  EXPECT_GE(count_lines(retry, "Abort, Retry, Fail?r"), 1) << shown(retry);
  EXPECT_EQ(count_lines(retry, " 1 ZIP then MOVE/BACKUP/SPLIT"), 1) << shown(retry);
  EXPECT_EQ(rows_picture(screen_rows(retry)), R"(
|
Remove disk from drive bay|
C:\GAME|
)") << shown(retry);
}

// With A: empty the disk prompt comes first and its key wait asks nothing: DOS's
// question comes once HV reads the drive for its free space, and Retry with a disk put
// in goes on to the backup.
TEST_F(Floppy, NoDiskIsAskedForAfterTheDiskPrompt) {
  m.hvdos({"disk", "A", "none"});
  RunResult r = run_hv(m, "GAME", "2x" + keys::next_disk_a + "r12");
  const Lines lines = trimmed(appeared_lines(r.screen));
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto prompt = at("Press any key when ready...");
  const auto asked = at("Not ready reading drive A");
  const auto menu = at(" 1 ZIP then MOVE/BACKUP/SPLIT");
  EXPECT_LT(prompt, asked) << shown(r);
  EXPECT_LT(asked, menu) << shown(r);
  EXPECT_LT(menu, static_cast<long>(lines.size())) << shown(r);
  EXPECT_EQ(count_lines(r, "Not ready reading drive A"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, "Abort, Retry, Fail?r"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, "Backing up..."), 1) << shown(r);
  EXPECT_EQ(names_in(m.drive('A')), Lines{"GAME.ZIP"});
  EXPECT_FALSE(m.exists("C:\\GAME"));
}

// With no disk, DOS asks once for each key the user pressed, and each menu is drawn
// whole below the banner after the answer; the copy that meets the missing disk says so.
TEST_F(Floppy, NoDiskIsAskedOncePerKeyAndNamedAsTheCause) {
  run_hv(m, "GAME", "1");  // C:\HV\GAME.ZIP
  m.hvdos({"disk", "A", "none"});
  struct Case {
    std::string args, keys;
    int questions;
    Lines told;
  } cases[] = {
      // Zipfile menu: DRIVE A, key; an invalid key; BACKUP.
      {"GAME",
       "5xf9f2fx",
       3,
       {"The copy to A: did not complete: A: is not ready (no disk in the drive)",
        "C:\\HV\\GAME.ZIP was kept", "", "Press any key..."}},
      // MOVE keeps the zipfile on C: too.
      {"GAME",
       "5xf1fx",
       2,
       {"The copy to A: did not complete: A: is not ready (no disk in the drive)",
        "C:\\HV\\GAME.ZIP was kept", "", "Press any key..."}},
      // The not-found menu's DRIVE A: one question, then the disk's finding.
      {"NEW", "1xf", 1, {" Zipfile or splitfile not found on disk"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    RunResult r = run_hv(m, c.args, c.keys);
    EXPECT_EQ(count_lines(r, "Not ready reading drive A"), c.questions) << shown(r);
    EXPECT_EQ(lines_from(r, c.told[0], c.told.size()), c.told) << shown(r);
    // No question stands between a banner and the menu prompt below it.
    const Lines lines = trimmed(appeared_lines(r.screen));
    const std::string banner_line = banner_rows()[1];
    bool in_menu = false;
    for (const std::string& line : lines) {
      if (line == banner_line) in_menu = true;
      if (line.starts_with(" Press a number")) in_menu = false;
      EXPECT_FALSE(in_menu && line == "Not ready reading drive A") << shown(r);
    }
    EXPECT_EQ(names_in(m.drive('A')), Lines{});
  }
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
}

}  // namespace
}  // namespace hvtest
