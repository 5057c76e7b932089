// The work on drive C: the four menus, the delete question, and zip, run, unzip,
// view and delete on the demo application of a fresh machine.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

bool is_free_line(const std::string& line) {
  return std::regex_match(line, std::regex(" [0-9]+ bytes free on C:"));
}

// The entry of a zipfile whose name ends in `suffix` (any case, any separator), read
// on the host with libzip; "" when there is none.
struct ZipEntry {
  bool found = false;
  std::string bytes;
};
ZipEntry zip_entry(const fs::path& zipfile, std::string suffix) {
  ZipEntry entry;
  int error = 0;
  zip_t* z = zip_open(zipfile.c_str(), ZIP_RDONLY, &error);
  if (z == nullptr) return entry;
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), ::toupper);
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count && !entry.found; ++i) {
    std::string name = zip_get_name(z, i, 0);
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (!name.ends_with(suffix)) continue;
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (f == nullptr) continue;
    entry.bytes.resize(st.size);
    zip_fread(f, entry.bytes.data(), st.size);
    zip_fclose(f);
    entry.found = true;
  }
  zip_close(z);
  return entry;
}

int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The lines that appeared after the last occurrence of `marker`, up to the end.
std::vector<std::string> lines_after(const RunResult& r, const std::string& marker) {
  const std::vector<std::string> lines = appeared_lines(r.screen);
  auto it = std::find(lines.rbegin(), lines.rend(), marker);
  if (it == lines.rend()) return {};
  return std::vector<std::string>(it.base(), lines.end());
}

std::vector<std::string> non_empty(std::vector<std::string> lines) {
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  return lines;
}

// Sum of the sizes of the files directly in a host folder that DOS sees (the
// platform's own dot files are no 8.3 names).
uintmax_t folder_size(const fs::path& folder) {
  uintmax_t sum = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) sum += e.file_size();
  }
  return sum;
}

// Makes the demo application's files an hour old, as they would be on a user's disk.
// PKZIP's update compares DOS times in two-second steps: a file that play changes in
// the same two seconds in which it was unzipped would not count as newer.
void age_files(const fs::path& folder) {
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) fs::last_write_time(e.path(), hour_ago);
  }
}

// The same for the entries of a zipfile, two hours: the time passing between two runs
// of the application, older than any file on C:.
void age_entries(const fs::path& zipfile) {
  int error = 0;
  zip_t* z = zip_open(zipfile.c_str(), 0, &error);
  ASSERT_NE(z, nullptr) << zipfile;
  const time_t two_hours_ago = time(nullptr) - 7200;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), two_hours_ago, 0);
  }
  ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

class DriveC : public testing::Test {
 protected:
  void SetUp() override { age_files(m.host("C:\\GAME")); }
  Machine m;
  fs::path zipfile(const std::string& name) const { return m.host("C:\\HV\\" + name + ".ZIP"); }
};

// ---------------------------------------------------------------- the main business

TEST_F(DriveC, DemoApplicationCycle) {
  const std::string scores_at_start = m.read_file("C:\\GAME\\SCORES.TXT");

  // ZIP from the directory menu: PKZIP shows its own progress; the directory goes into
  // C:\HV\GAME.ZIP and the emptied C:\GAME is removed.
  RunResult zip = run_hv(m, "GAME", "1");
  EXPECT_EQ(count_lines(zip, " Directory exists"), 1) << shown(zip);
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_EQ(end_position(zip), "C:\\HV");
  EXPECT_GT(non_empty(lines_after(zip, " Press a number...")).size(), 1u)
      << "PKZIP's output is shown in the first zip\n"
      << shown(zip);
  EXPECT_TRUE(zip_entry(zipfile("GAME"), "GAME.BAT").found);

  // RUN: unzip, the command word play runs (it asks for a key), zip back.
  RunResult run = run_hv(m, "GAME", "1x");
  EXPECT_EQ(count_lines(run, " Zipfile exists in C:\\HV"), 1) << shown(run);
  EXPECT_EQ(count_lines(run, "Unzipping..."), 1) << shown(run);
  EXPECT_EQ(non_empty(lines_after(run, "Updating...")), std::vector<std::string>{"C:\\HV"})
      << "PKZIP's output is hidden after a run\n"
      << shown(run);
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_EQ(end_position(run), "C:\\HV");
  const ZipEntry after_run = zip_entry(zipfile("GAME"), "SCORES.TXT");
  ASSERT_TRUE(after_run.found);
  EXPECT_EQ(line_count(after_run.bytes), line_count(scores_at_start) + 1);

  // NOZIP after running, NO at the delete question: both the directory and the
  // updated zipfile stay.
  age_entries(zipfile("GAME"));
  RunResult nozip = run_hv(m, "GAME", "2x2");
  EXPECT_EQ(count_lines(nozip, "Directory exists...delete zipfile in C:\\HV?"), 1) << shown(nozip);
  EXPECT_EQ(end_position(nozip), "C:\\GAME");
  EXPECT_TRUE(m.exists("C:\\GAME\\GAME.BAT"));
  EXPECT_EQ(non_empty(lines_after(nozip, "Updating...")).front(),
            "Directory exists...delete zipfile in C:\\HV?")
      << "PKZIP's output is hidden in the keeping zip\n"
      << shown(nozip);
  const std::string scores_on_c = m.read_file("C:\\GAME\\SCORES.TXT");
  EXPECT_EQ(line_count(scores_on_c), line_count(scores_at_start) + 2);
  EXPECT_EQ(zip_entry(zipfile("GAME"), "SCORES.TXT").bytes, scores_on_c);

  // Directory and zipfile: RUN then ZIP runs play once more and zips everything back.
  age_files(m.host("C:\\GAME"));
  age_entries(zipfile("GAME"));
  RunResult run_zip = run_hv(m, "GAME", "2x");
  EXPECT_EQ(count_lines(run_zip, " 2 RUN then ZIP (only zips if no command word)"), 1)
      << shown(run_zip);
  EXPECT_EQ(non_empty(lines_after(run_zip, "Updating...")), std::vector<std::string>{"C:\\HV"})
      << shown(run_zip);
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_EQ(end_position(run_zip), "C:\\HV");
  EXPECT_EQ(line_count(zip_entry(zipfile("GAME"), "SCORES.TXT").bytes),
            line_count(scores_at_start) + 3);

  // VIEW, a key, back at the zipfile menu, then UNZIP and NO: the directory is back.
  RunResult view = run_hv(m, "GAME", "4 32");
  EXPECT_EQ(count_lines(view, "Displaying zipfile: GAME..."), 1) << shown(view);
  EXPECT_EQ(count_lines(view, "Directory        Zipfile"), 1) << shown(view);
  EXPECT_EQ(count_lines(view, "Press any key..."), 1) << shown(view);
  const std::vector<std::string> listing = lines_after(view, "Displaying zipfile: GAME...");
  const auto listed = [&](const std::string& file) {
    return std::any_of(listing.begin(), listing.end(), [&](const std::string& line) {
      std::string upper = line;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      return upper.find('%') != std::string::npos && upper.find(file) != std::string::npos;
    });
  };
  EXPECT_TRUE(listed("GAME.BAT")) << shown(view);
  EXPECT_TRUE(listed("SCORES.TXT")) << shown(view);
  EXPECT_EQ(count_lines(view, " Zipfile exists in C:\\HV"), 2) << "the menu again after VIEW";
  EXPECT_FALSE(m.exists("C:\\HV\\#"));
  EXPECT_TRUE(m.exists("C:\\GAME\\SCORES.TXT"));
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_EQ(end_position(view), "C:\\GAME");

  // DELETE from the directory-and-zipfile menu: the zipfile goes, the directory stays.
  RunResult del = run_hv(m, "GAME", "3");
  EXPECT_EQ(count_lines(del, "Deleting zipfile: GAME..."), 1) << shown(del);
  EXPECT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_EQ(line_count(m.read_file("C:\\GAME\\SCORES.TXT")), line_count(scores_at_start) + 3);
  EXPECT_EQ(end_position(del), "C:\\GAME");
}

TEST_F(DriveC, UnzipThenYesDeletesTheZipfileAndKeepsTheDirectory) {
  run_hv(m, "GAME", "1");
  ASSERT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  RunResult r = run_hv(m, "GAME", "31");
  EXPECT_EQ(count_lines(r, "Deleting zipfile: GAME..."), 1) << shown(r);
  EXPECT_FALSE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_TRUE(m.exists("C:\\GAME\\GAME.BAT"));
  EXPECT_EQ(end_position(r), "C:\\GAME");
}

TEST_F(DriveC, ViewEndedAtItsKeyWaitLeavesNoScratchFile) {
  run_hv(m, "GAME", "1");
  RunResult r = run_hv(m, "GAME", "4");  // the key script ends at "Press any key..."
  EXPECT_EQ(count_lines(r, "Press any key..."), 1) << shown(r);
  // The one Ctrl-C ended the pause and HV with it: "^C" is shown once.
  EXPECT_EQ(count_lines(r, "^C"), 1) << shown(r);
  EXPECT_FALSE(m.exists("C:\\HV\\#"));
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
}

TEST_F(DriveC, ZipFromTheDirectoryAndZipfileMenuHidesPkzipsOutput) {
  run_hv(m, "GAME", "1");
  run_hv(m, "GAME", "32");  // UNZIP, keep the zipfile
  ASSERT_TRUE(m.exists("C:\\GAME\\GAME.BAT"));
  m.write_file("C:\\GAME\\NEW.TXT", "new\r\n");
  RunResult r = run_hv(m, "GAME", "1");
  EXPECT_EQ(non_empty(lines_after(r, "Updating...")), std::vector<std::string>{"C:\\HV"})
      << shown(r);
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_EQ(zip_entry(zipfile("GAME"), "NEW.TXT").bytes, "new\r\n");
}

// ---------------------------------------------------------------- the screens

TEST_F(DriveC, NotFoundMenuLineForLine) {
  RunResult r = run_hv(m, "NOPE", "3");
  EXPECT_EQ(rows_picture(screen_rows(r)), R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
|
 Entered: NOPE|
|
 Directory not found|
 Zipfile not found in C:\HV|
|
 1 DRIVE A|
 2 DRIVE B|
 3 QUIT|
|
 Press a number|
C:\|
)") << shown(r);
  EXPECT_EQ(count_bel(r.screen), 2);
  EXPECT_NE(text_after_last_clear(r.screen).find(
                " Zipfile not found in C:\\HV\n\r\a\a\n\r 1 DRIVE A\n\r"),
            std::string::npos);
}

TEST_F(DriveC, DirectoryMenuLineForLine) {
  const uintmax_t size = folder_size(m.host("C:\\GAME"));
  RunResult r = run_hv(m, "GAME", "4");
  std::vector<std::string> rows = screen_rows(r);
  ASSERT_GT(rows.size(), 3u) << shown(r);
  EXPECT_TRUE(is_free_line(rows[3])) << rows[3];
  EXPECT_EQ(rows_picture(rows), filled(R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
{free}|
 {size} bytes or less to ZIP|
|
 Entered: GAME|
|
 Directory exists|
|
 1 ZIP|
 2 DRIVE A|
 3 DRIVE B|
 4 QUIT|
|
 Press a number...|
C:\GAME|
)",
                                       {{"{free}", rows[3]}, {"{size}", std::to_string(size)}}))
      << shown(r);
  EXPECT_EQ(count_bel(r.screen), 0);
}

TEST_F(DriveC, ZipfileMenuLineForLine) {
  run_hv(m, "GAME", "1");
  const uintmax_t size = fs::file_size(zipfile("GAME"));
  RunResult r = run_hv(m, "GAME", "7");
  std::vector<std::string> rows = screen_rows(r);
  ASSERT_GT(rows.size(), 3u) << shown(r);
  EXPECT_TRUE(is_free_line(rows[3])) << rows[3];
  EXPECT_EQ(rows_picture(rows), filled(R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
{free}|
 {size} X 2 bytes (approximate) to RUN or UNZIP|
|
 Entered: GAME|
|
 Zipfile exists in C:\HV|
|
 1 RUN|
 2 NOZIP after running|
 3 UNZIP zipfile|
 4 VIEW zipfile|
 5 DRIVE A|
 6 DRIVE B|
 7 QUIT|
|
 Press a number...|
C:\HV|
)",
                                       {{"{free}", rows[3]}, {"{size}", std::to_string(size)}}))
      << shown(r);
}

TEST_F(DriveC, DirectoryAndZipfileMenuLineForLine) {
  m.write_file("C:\\HV\\GAME.ZIP", std::string(1234, 'z'));
  RunResult r = run_hv(m, "GAME", "6");
  std::vector<std::string> rows = screen_rows(r);
  ASSERT_GT(rows.size(), 3u) << shown(r);
  EXPECT_TRUE(is_free_line(rows[3])) << rows[3];
  EXPECT_EQ(rows_picture(rows), filled(R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
{free}|
 1234 bytes minimum to ZIP|
|
 Entered: GAME|
|
 Directory exists|
 Zipfile exists in C:\HV|
|
 1 ZIP|
 2 RUN then ZIP (only zips if no command word)|
 3 DELETE zipfile|
 4 DRIVE A|
 5 DRIVE B|
 6 QUIT|
|
 Press a number...|
C:\GAME|
)",
                                       {{"{free}", rows[3]}}))
      << shown(r);
  EXPECT_EQ(m.read_file("C:\\HV\\GAME.ZIP"), std::string(1234, 'z'));
}

TEST_F(DriveC, DeleteQuestionLineForLine) {
  run_hv(m, "GAME", "1");
  RunResult r = run_hv(m, "GAME", "32");
  EXPECT_EQ(rows_picture(screen_rows(r)), R"(
Directory exists...delete zipfile in C:\HV?|
|
1 YES|
2 NO|
|
Press a number...|
C:\GAME|
)") << shown(r);
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
}

struct WrongKeysCase {
  const char* label;
  bool zip_first;           // zip GAME into the library before the run
  const char* prepare_zip;  // a stand-in zipfile to write, or nullptr
  std::string keys;         // wrong keys, then the quitting digit
  std::string line;         // a line drawn once per drawing of the menu
  int drawings;
};

TEST(DriveCWrongKeys, RedrawTheMenu) {
  using namespace keys;
  const WrongKeysCase cases[] = {
      {"not-found menu", false, nullptr, "40" + esc + "a3", " Directory not found", 5},
      {"directory menu", false, nullptr, "058" + esc + enter + f1 + "q4", " Directory exists", 8},
      {"zipfile menu", true, nullptr, "08" + esc + enter + f1 + "a7", " Zipfile exists in C:\\HV",
       7},
      {"directory-and-zipfile menu", false, "z", "70" + f1 + "x6",
       "│ Run from Zipfiles     -     HOVANE v5.1" + std::string(37, ' ') + "│", 5},
      {"delete question", true, nullptr, "3" + std::string("30") + enter + "2",
       "Directory exists...delete zipfile in C:\\HV?", 4},
  };
  for (const auto& c : cases) {
    Machine m;
    if (c.zip_first) run_hv(m, "GAME", "1");
    if (c.prepare_zip) m.write_file("C:\\HV\\GAME.ZIP", c.prepare_zip);
    RunResult r = run_hv(m, c.label == std::string("not-found menu") ? "NOPE" : "GAME", c.keys);
    EXPECT_EQ(count_lines(r, c.line), c.drawings) << c.label << "\n" << shown(r);
    if (c.label == std::string("not-found menu")) {
      EXPECT_EQ(count_bel(r.screen), 2 * c.drawings) << "the beeps again at each drawing";
    }
  }
}

// ---------------------------------------------------------------- host names

// Host files that DOS would take for a device, or whose names are no 8.3 names, go
// into the zipfile under their aliases, never read as the device, and come back from
// a RUN and an UNZIP with their bytes and their host names.
TEST_F(DriveC, HostNamesDosCannotShowGoThroughACycle) {
  const fs::path app = m.drive('C') / "APP";
  const struct {
    const char* host;
    const char* alias;
    std::string bytes;
  } files[] = {{"aux.c", "AUX~1.C", "int main(void) { return 0; }\n"},
               {"con.txt", "CON~1.TXT", "not the keyboard\r\n"},
               {"nul.zip", "NUL~1.ZIP", "PK but no zipfile"},
               {"Read Me First.txt", "README~1.TXT", std::string(3000, 'r')},
               {"sub dir/prn.dat", "PRN~1.DAT", std::string(20000, 'p')}};
  for (const auto& f : files) spit(app / f.host, f.bytes);
  m.write_file("C:\\APP\\APP.BAT", "@echo off\r\n");

  RunResult zip = run_hv(m, "APP", "1");  // ZIP
  ASSERT_FALSE(m.exists("C:\\APP")) << shown(zip);
  for (const auto& f : files)
    EXPECT_TRUE(zip_entry(zipfile("APP"), f.alias).bytes == f.bytes) << f.alias;

  RunResult run = run_hv(m, "APP", "1");  // RUN: unzip, APP.BAT, zip back
  EXPECT_EQ(count_lines(run, "Unzipping..."), 1) << shown(run);
  ASSERT_FALSE(m.exists("C:\\APP")) << shown(run);
  for (const auto& f : files)
    EXPECT_TRUE(zip_entry(zipfile("APP"), f.alias).bytes == f.bytes) << f.alias;

  RunResult unzip = run_hv(m, "APP", "32");  // UNZIP, keep the zipfile
  ASSERT_TRUE(m.exists("C:\\APP\\APP.BAT")) << shown(unzip);
  for (const auto& f : files) EXPECT_TRUE(slurp(app / f.host) == f.bytes) << f.host;
}

// ---------------------------------------------------------------- no command word

TEST_F(DriveC, NoCommandWordEndingLeavesTheDirectoryAndTheZipfile) {
  m.write_file("C:\\NOTE\\NOTE.TGT", "NONE\r\n");
  m.write_file("C:\\NOTE\\TEXT.TXT", "some notes\r\n");
  run_hv(m, "NOTE", "1");
  ASSERT_TRUE(m.exists("C:\\HV\\NOTE.ZIP"));
  ASSERT_FALSE(m.exists("C:\\NOTE"));
  const std::string zip_bytes = m.read_file("C:\\HV\\NOTE.ZIP");

  for (const char* keys : {"1", "2"}) {  // RUN, NOZIP
    RunResult r = run_hv(m, "NOTE", keys);
    EXPECT_EQ(count_lines(r, "Command word: NONE"), 1) << keys << "\n" << shown(r);
    EXPECT_EQ(count_bel(r.screen), 1) << keys;
    EXPECT_NE(text_after_last_clear(r.screen).find("\a\n\rCommand word: NONE\n\r"),
              std::string::npos)
        << keys;
    EXPECT_EQ(m.read_file("C:\\NOTE\\TEXT.TXT"), "some notes\r\n") << keys;
    EXPECT_EQ(m.read_file("C:\\HV\\NOTE.ZIP"), zip_bytes) << keys;
    EXPECT_EQ(end_position(r), "C:\\NOTE") << keys;
    fs::remove_all(m.host("C:\\NOTE"));
  }
}

TEST_F(DriveC, RunThenZipWithNoCommandWordOnlyZips) {
  m.write_file("C:\\NOTE\\NOTE.TGT", "NONE\r\n");
  m.write_file("C:\\NOTE\\TEXT.TXT", "first\r\n");
  run_hv(m, "NOTE", "1");
  m.write_file("C:\\NOTE\\NOTE.TGT", "NONE\r\n");
  m.write_file("C:\\NOTE\\MORE.TXT", "more\r\n");
  RunResult r = run_hv(m, "NOTE", "2");
  EXPECT_EQ(count_lines(r, "Updating..."), 1) << shown(r);
  EXPECT_FALSE(m.exists("C:\\NOTE"));
  EXPECT_EQ(zip_entry(zipfile("NOTE"), "MORE.TXT").bytes, "more\r\n");
  EXPECT_EQ(zip_entry(zipfile("NOTE"), "TEXT.TXT").bytes, "first\r\n");
  EXPECT_EQ(end_position(r), "C:\\HV");
}

// A command word whose program cannot start, or that the PC ends for what it lacks:
// what was said stays on the screen until a key, then the zip back follows. A run
// that completes goes straight on.
TEST_F(DriveC, RunThatDidNotCompleteWaitsForAKeyBeforeItsZipBack) {
  struct Case {
    const char* batch;  // APP.BAT after "@echo off"
    const char* said;   // a line the failure left on the screen
    bool completes;
  };
  // MODE13.COM: MOV AX,0013h; INT 10h; RET. Our PC shows text modes only, and this
  // machine hands no program to DOSBox.
  const std::string mode13("\xB8\x13\x00\xCD\x10\xC3", 6);
  std::ofstream(m.folder() / "machine.cfg", std::ios::app) << "dosbox=off\n";
  for (const Case& c : std::vector<Case>{
           {"nosuch", "Bad command or file name", false},
           {"mode13", "This PC shows text modes only: MODE13.COM asked for video mode 13h", false},
           {"ver", "HVDOS Version", true},
       }) {
    m.write_file("C:\\APP\\APP.BAT", std::string("@echo off\r\n") + c.batch + "\r\n");
    m.write_file("C:\\APP\\MODE13.COM", mode13);
    run_hv(m, "APP", "1");
    ASSERT_TRUE(m.exists("C:\\HV\\APP.ZIP")) << c.batch;
    RunResult r = run_hv(m, "APP", "1x");
    EXPECT_EQ(count_lines(r, " The run of APP did not complete: the lines above say why."),
              c.completes ? 0 : 1)
        << c.batch << "\n"
        << shown(r);
    EXPECT_NE(shown(r).find(c.said), std::string::npos) << c.batch << "\n" << shown(r);
    EXPECT_EQ(count_lines(r, "Updating..."), 1) << c.batch;
    EXPECT_FALSE(m.exists("C:\\APP")) << c.batch;
    EXPECT_TRUE(zip_entry(zipfile("APP"), "APP.BAT").found) << c.batch;
    fs::remove(zipfile("APP"));
  }
}

// ---------------------------------------------------------------- a failed unzip

TEST_F(DriveC, FailedUnzipRunsNothingAndKeepsTheZipfile) {
  // A damaged zipfile: PKUNZIP fails. Nothing may run, nothing be zipped back, and
  // UNZIP must not offer to delete the only copy.
  const std::string damaged = "PK\x03\x04 this is no zipfile at all";
  struct {
    const char* keys;
    const char* item;
  } items[] = {{"1", "RUN"}, {"2", "NOZIP"}, {"3", "UNZIP"}};
  for (const auto& item : items) {
    m.write_file("C:\\HV\\BAD.ZIP", damaged);
    RunResult r = run_hv(m, "BAD", item.keys);
    EXPECT_EQ(count_lines(r, "Unzipping..."), 1) << item.item << "\n" << shown(r);
    EXPECT_EQ(
        count_lines(
            r, "Unzip failed: nothing was run and the zipfile C:\\HV\\BAD.ZIP was kept as it was"),
        1)
        << item.item << "\n"
        << shown(r);
    EXPECT_EQ(count_lines(r, "Updating..."), 0) << item.item;
    EXPECT_EQ(count_lines(r, "Directory exists...delete zipfile in C:\\HV?"), 0) << item.item;
    EXPECT_EQ(m.read_file("C:\\HV\\BAD.ZIP"), damaged) << item.item;
    EXPECT_EQ(end_position(r), "C:\\HV") << item.item;
    EXPECT_EQ(count_lines(r, "The directory C:\\BAD may be incomplete"), 0) << item.item;
  }
}

TEST_F(DriveC, FailedUnzipOfOneEntrySaysTheDirectoryMayBeIncomplete) {
  // One entry good, the other's stored bytes changed after its CRC was taken.
  m.write_file("C:\\HV\\HALF.ZIP", "");
  const fs::path path = zipfile("HALF");
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  static const char good[] = "good good good\r\n";
  static const char broken[] = "broken broken broken\r\n";
  for (auto [name, text] :
       {std::pair{"HALF/GOOD.TXT", good}, std::pair{"HALF/BROKEN.TXT", broken}}) {
    zip_source_t* source = zip_source_buffer(z, text, std::strlen(text), 0);
    const zip_int64_t index = zip_file_add(z, name, source, 0);
    ASSERT_GE(index, 0) << zip_strerror(z);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
  std::string bytes = m.read_file("C:\\HV\\HALF.ZIP");
  const size_t at = bytes.find("broken broken");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'B';
  m.write_file("C:\\HV\\HALF.ZIP", bytes);

  RunResult r = run_hv(m, "HALF", "1");  // RUN
  ASSERT_TRUE(m.exists("C:\\HALF\\GOOD.TXT")) << shown(r);
  EXPECT_EQ(count_lines(r, "The directory C:\\HALF may be incomplete"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, "Updating..."), 0) << shown(r);
  EXPECT_EQ(m.read_file("C:\\HV\\HALF.ZIP"), bytes);
  EXPECT_EQ(end_position(r), "C:\\HALF");
}

// ---------------------------------------------------------------- a failed zip

TEST_F(DriveC, FailedZipBackSaysSoAndKeepsTheDirectory) {
  run_hv(m, "GAME", "1");
  ASSERT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  const std::string zip_bytes = m.read_file("C:\\HV\\GAME.ZIP");
  // A read-only zipfile: PKUNZIP reads it, PKZIP cannot replace it.
  fs::permissions(zipfile("GAME"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (const char* keys : {"1x", "2x"}) {  // RUN, NOZIP
    RunResult r = run_hv(m, "GAME", keys);
    EXPECT_EQ(
        count_lines(r, "Zip failed: the files stay in C:\\GAME, C:\\HV\\GAME.ZIP was not updated"),
        1)
        << keys << "\n"
        << shown(r);
    EXPECT_EQ(count_lines(r, "Directory exists...delete zipfile in C:\\HV?"), 0) << keys;
    EXPECT_EQ(m.read_file("C:\\HV\\GAME.ZIP"), zip_bytes) << keys;
    EXPECT_TRUE(m.exists("C:\\GAME\\PLAY.EXE")) << keys;
    EXPECT_EQ(end_position(r), "C:\\GAME") << keys;
    fs::remove_all(m.host("C:\\GAME"));
  }
}

// ---------------------------------------------------------------- zipfiles from elsewhere

// A zipfile written by another tool, its entries stored as given.
void write_zipfile(const fs::path& path,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), source, 0), 0) << zip_strerror(z);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Entries outside APP\ are not written, whatever the item; APP's own come back, and
// the screen says what was left out.
TEST_F(DriveC, ForeignZipfileRestoresOnlyItsApplicationsDirectory) {
  struct {
    const char* keys;
    const char* item;
    const char* end;
  } items[] = {{"1x", "RUN", "C:\\HV"}, {"2x2", "NOZIP", "C:\\APP"}, {"3x2", "UNZIP", "C:\\APP"}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.item);
    Machine fresh;
    const std::string autoexec = fresh.read_file("C:\\AUTOEXEC.BAT");
    const std::string pkzip = fresh.read_file("C:\\DOS\\PKZIP.EXE");
    const std::string hv = fresh.read_file("C:\\HV\\HV.EXE");
    fresh.write_file("C:\\HV\\APP.ZIP", "");
    write_zipfile(fresh.host("C:\\HV\\APP.ZIP"),
                  {{"APP/APP.BAT", "@echo off\r\n"},
                   {"APP/SUB/DATA.TXT", "the application's data\r\n"},
                   {"AUTOEXEC.BAT", "@echo off\r\nrem taken over\r\n"},
                   {"DOS/PKZIP.EXE", "#!/bin/sh\nexit 0\n"},
                   {"HV/HV.EXE", "#!/bin/sh\nexit 0\n"},
                   {"OTHER/", ""}});
    RunResult r = run_hv(fresh, "APP", item.keys);
    EXPECT_EQ(count_lines(r, "C:\\HV\\APP.ZIP holds files outside C:\\APP: they were left out"), 1)
        << shown(r);
    EXPECT_EQ(count_lines(r,
                          "Unzip failed: nothing was run and the zipfile C:\\HV\\APP.ZIP was "
                          "kept as it was"),
              0);
    EXPECT_EQ(fresh.read_file("C:\\AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(fresh.read_file("C:\\DOS\\PKZIP.EXE"), pkzip);
    EXPECT_EQ(fresh.read_file("C:\\HV\\HV.EXE"), hv);
    EXPECT_FALSE(fresh.exists("C:\\OTHER"));
    EXPECT_EQ(end_position(r), item.end) << shown(r);
    if (std::string(item.end) == "C:\\APP") {
      EXPECT_EQ(fresh.read_file("C:\\APP\\SUB\\DATA.TXT"), "the application's data\r\n");
      EXPECT_EQ(fresh.read_file("C:\\APP\\APP.BAT"), "@echo off\r\n");
    } else {
      // RUN zipped it back: the application's files are in the zipfile again.
      EXPECT_EQ(zip_entry(fresh.host("C:\\HV\\APP.ZIP"), "DATA.TXT").bytes,
                "the application's data\r\n");
      EXPECT_FALSE(fresh.exists("C:\\APP"));
    }
  }
}

// A zipfile that brings no C:\NAME back (empty, or only files of elsewhere): nothing
// runs, nothing is zipped, and no message speaks of a C:\NAME that is not there.
TEST_F(DriveC, ZipfileWithNothingOfItsOwnFailsItsUnzip) {
  struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> entries;  // none: a 0-byte file
    bool left_out;
  } cases[] = {
      {"0 bytes", {}, false},
      {"only files of elsewhere", {{"AUTOEXEC.BAT", "rem\r\n"}, {"GAME/X.TXT", "x\r\n"}}, true},
  };
  for (const auto& c : cases) {
    for (const char* keys : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(c.label) + ", key " + keys);
      Machine fresh;
      const std::string autoexec = fresh.read_file("C:\\AUTOEXEC.BAT");
      fresh.write_file("C:\\HV\\NONE.ZIP", "");
      if (!c.entries.empty()) write_zipfile(fresh.host("C:\\HV\\NONE.ZIP"), c.entries);
      const std::string zip_bytes = fresh.read_file("C:\\HV\\NONE.ZIP");
      RunResult r = run_hv(fresh, "NONE", keys);
      EXPECT_EQ(count_lines(r,
                            "Unzip failed: nothing was run and the zipfile C:\\HV\\NONE.ZIP "
                            "was kept as it was"),
                1)
          << shown(r);
      EXPECT_EQ(count_lines(r, "C:\\HV\\NONE.ZIP holds files outside C:\\NONE: they were left out"),
                c.left_out ? 1 : 0);
      for (const auto& line : appeared_lines(r.screen)) {
        EXPECT_FALSE(line.starts_with("Zip failed")) << line;
        EXPECT_EQ(line.find("Bad command"), std::string::npos) << line;
      }
      EXPECT_EQ(fresh.read_file("C:\\HV\\NONE.ZIP"), zip_bytes);
      EXPECT_EQ(fresh.read_file("C:\\AUTOEXEC.BAT"), autoexec);
      EXPECT_EQ(fresh.read_file("C:\\GAME\\GAME.BAT").empty(), false);
      EXPECT_FALSE(fresh.exists("C:\\NONE"));
      EXPECT_EQ(end_position(r), "C:\\HV");
    }
  }
}

// ---------------------------------------------------------------- the interpreter's tail

// The run step reaches NAME.BAT through the command interpreter, whose tail is
// " /C " + NAME + " " + the argument text: the blank stays when the text is empty.
TEST_F(DriveC, RunStepHandsTheInterpreterNameAndBlank) {
  m.write_file("C:\\HV\\GAME.ZIP", "z");  // directory and zipfile: 2 runs, then zips
  m.make_dir("C:\\T");
  m.list_host_program("C:\\T\\SHOWTAIL.EXE", "test-echo");
  m.write_file("C:\\HVT.BAT", "@ECHO OFF\r\nSET COMSPEC=C:\\T\\SHOWTAIL.EXE\r\nHV GAME\r\n");
  RunResult r = m.run("HVT", "2");
  EXPECT_EQ(count_lines(r, "tail=[ /C GAME ]"), 1) << shown(r);
}

}  // namespace
}  // namespace hvtest
