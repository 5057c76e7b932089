// HV's floppy flows on fake services: the drive selection and its disk prompt, the
// order in which the floppy screens are chosen, each screen line for line, the
// programs each move, backup and update runs (arguments, output, current directory),
// and what is kept and told when a copy, a zip or an unzip fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "manager/command_line.h"
#include "manager/entry.h"
#include "manager/screen_lines.h"
#include "tests/manager/fake_services.h"
#include "tests/toolkit/toolkit.h"

namespace hvtest {
namespace {

using hv::Ending;
using Lines = std::vector<std::string>;

// The ANSI sequence that erases the display (ESC [ 2 J). The helpers below cut the logged screen
// text at it, so what the flows wrote between two clear screens becomes one page, and the closing
// checks put it before the quit screen to show that the quit screen begins on a fresh page.
const std::string clear = "\x1b[2J";

// The screen as the pieces between clear screens, each as its lines (LF CR apart).
std::vector<Lines> pages(const std::string& screen) {
  // A screen with n clear sequences gives n + 1 pages. Text written before the first clear is page
  // 0, which exists even when nothing was written there, so the result is not empty for an empty
  // screen.
  std::vector<Lines> out;
  size_t start = 0;
  // The comparison is <= so that a screen ending right after a clear still gets its last page,
  // made of one empty line. The loop leaves through the break once no further clear is found.
  while (start <= screen.size()) {
    size_t next = screen.find(clear, start);
    // With no further clear, npos as the length takes the rest of the text; otherwise the page
    // stops just before the sequence, which belongs to neither page.
    const std::string page =
        screen.substr(start, next == std::string::npos ? std::string::npos : next - start);
    Lines lines;
    size_t from = 0;
    // The separator is LF then CR, two characters, hence the step of 2. A search for CR LF would
    // find nothing in "a\n\rb" and leave it as one line.
    for (size_t at; (at = page.find("\n\r", from)) != std::string::npos; from = at + 2) {
      lines.push_back(page.substr(from, at - from));
    }
    // What follows the last LF CR is a line too, even when empty: "a\n\rb\n\r" gives "a", "b" and
    // "". That last empty line is why the expected pictures below close with a row holding nothing
    // but "|".
    lines.push_back(page.substr(from));
    out.push_back(lines);
    if (next == std::string::npos) break;
    start = next + clear.size();
  }
  return out;
}

// The last page that holds `line`; empty when none does.
Lines page_with(const FakeServices& s, const std::string& line) {
  // Pages are built anew from the whole screen text at each call, so the helper can be used at any
  // moment of a test. The page returned is a copy and outlives this local vector.
  const std::vector<Lines> all = pages(s.screen);
  // The search goes from the newest page back, so a menu that was refreshed is compared as the
  // user last saw it. A marker line shared with a later page would select that later page instead.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (std::find(it->begin(), it->end(), line) != it->end()) return *it;
  }
  return {};
}

// How many lines equal `line` on all pages together. The match is on the whole line, leading space
// included, and a menu drawn twice counts twice, on one page or on two; the tests rely on that to
// tell one drawing from several.
int count_on_pages(const FakeServices& s, const std::string& line) {
  int n = 0;
  for (const Lines& page : pages(s.screen)) n += std::count(page.begin(), page.end(), line);
  return n;
}

// The index of the first run whose line is `line` at or after `from`; -1 when none.
int run_index(const FakeServices& s, const std::string& line, int from = 0) {
  // The run at `from` itself is a candidate. A caller that passes the previous hit gets runs in
  // order, but two equal lines in a row would both match the same run.
  for (size_t i = from; i < s.runs.size(); ++i) {
    if (s.runs[i].line() == line) return static_cast<int>(i);
  }
  return -1;
}

// The stand-ins (FakeArchivers) on both drives: PKZIP's move and update store C:\GAME
// into whichever zipfile they are given ("zip" + the files) and -m takes the files
// away; -vbs lists `stored`; PKUNZIP brings `stored` back below C:\ ("restored").
void use_archivers(FakeServices& s, const Lines& stored = {"GAME\\GAME.BAT", "GAME\\SCORES.TXT"},
                   uint16_t unzip_word = 0, uint16_t zip_word = 0) {
  s.archivers.stored.clear();
  for (const std::string& path : stored) s.archivers.stored.emplace_back(path, "restored");
  s.archivers.unzip_word = unzip_word;
  s.archivers.zip_word = zip_word;
  s.use_archivers();
}

// A machine state: files by full path, with these bytes.
void add_files(FakeServices& s, const std::vector<std::pair<std::string, std::string>>& files) {
  // Can be called more than once on the same machine: a test adds its common files first and the
  // extra ones of a case after them.
  for (const auto& [path, bytes] : files) s.add_file(path, bytes);
}

// ---------------------------------------------------------------- drive selection

TEST(HvFloppy, DriveSelectionPromptsForTheDiskAndNamesTheDrive) {
  // The number of the DRIVE items depends on the C: menu that the files bring up: 2 and 3 with a
  // directory alone, 5 and 6 with a zipfile alone, 4 and 5 with both. In "4x5", for example, 4
  // picks drive A, x answers the disk prompt and 5 is QUIT on the move/backup menu that follows.
  struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* keys;  // the C: menu's DRIVE item, a key at the prompt, QUIT
    char drive;
  } cases[] = {
      {"directory menu, A", {{"C:\\GAME\\GAME.BAT", "b"}, {"A:\\GAME.ZIP", "z"}}, "2x3", 'A'},
      {"directory menu, B", {{"C:\\GAME\\GAME.BAT", "b"}, {"B:\\GAME.ZIP", "z"}}, "3x3", 'B'},
      {"zipfile menu, A", {{"C:\\HV\\GAME.ZIP", "z"}}, "5x5", 'A'},
      {"zipfile menu, B", {{"C:\\HV\\GAME.ZIP", "z"}}, "6x5", 'B'},
      {"directory and zipfile, A",
       {{"C:\\GAME\\GAME.BAT", "b"}, {"C:\\HV\\GAME.ZIP", "z"}},
       "4x5",
       'A'},
      {"directory and zipfile, B",
       {{"C:\\GAME\\GAME.BAT", "b"}, {"C:\\HV\\GAME.ZIP", "z"}},
       "5x5",
       'B'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    add_files(s, c.files);
    // Three different sizes, so that the "bytes free" line checked below proves which drive was
    // asked and not just that some number was shown.
    s.disk.set_free('A', 1457664);
    s.disk.set_free('B', 362496);
    s.disk.set_free('C', 5000000);
    const Outcome o = run_hv(s, "GAME", c.keys);
    const std::string d = std::string(1, c.drive) + ":";
    EXPECT_EQ(page_picture(page_with(s, "Press any key when ready...")), filled(R"(
Disk must be in drive {d}...must be disk #1 to process splitfiles|
\a|
Press any key when ready...|
|
)",
                                                                                {{"{d}", d}}))
        << s.screen;
    // Exactly one such line on all pages: the floppy menu is drawn once and shows the size of the
    // drive that was picked.
    EXPECT_EQ(count_on_pages(s, std::string(" ") + (c.drive == 'A' ? "1457664" : "362496") +
                                    " bytes free on " + d),
              1)
        << s.screen;
    // The quit screen ends it, the beep after its line.
    EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a")) << s.screen;
    EXPECT_EQ(o.ending, Ending::finished);
    // The script was used up to its last key, so the flow waited for neither fewer keys than
    // expected nor, as it finished, for more.
    EXPECT_TRUE(s.keys.empty());
  }
}

// The script stops one key short, so the wait at the disk prompt finds no key. The run must end as
// broken with the prompt as the last text: neither a floppy menu nor the quit screen may follow.
TEST(HvFloppy, KeysThatEndAtTheDiskPromptEndTheRun) {
  struct {
    const char* label;
    std::vector<std::string> files;
    const char* keys;
  } cases[] = {
      {"drive selection", {"C:\\GAME\\GAME.BAT"}, "2"},
      {"from the not-found menu", {}, "1"},
  };
  // The two cases reach the prompt by different ways: item 2 of the directory menu, and item 1 of
  // the menu shown when C: holds nothing of GAME.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    for (const std::string& f : c.files) s.add_file(f, "b");
    const Outcome o = run_hv(s, "GAME", c.keys);
    EXPECT_EQ(o.ending, Ending::broken);
    EXPECT_TRUE(s.screen.ends_with("\a\n\rPress any key when ready...\n\r")) << s.screen;
  }
}

// ---------------------------------------------------------------- which floppy screen

TEST(HvFloppy, FloppyRefreshChoosesTheScreenByWhatLiesOnBothDisks) {
  // The files of a case lie on top of a C:\GAME directory that is there in each one. Both a line
  // that must appear and a line that must not are given, since the screens share many lines and
  // one match alone would not tell them apart.
  struct {
    const char* label;
    std::vector<std::string> files;
    const char* shown;      // a line only the chosen screen has
    const char* not_shown;  // a line it must not have
  } cases[] = {
      {"no zipfile anywhere", {}, " 1 ZIP then MOVE/BACKUP/SPLIT", " Zipfile exists in C:\\HV"},
      {"splitfiles only: zip first",
       {"A:\\GAME.1"},
       " 1 ZIP then MOVE/BACKUP/SPLIT",
       " Splitfile exists in A:\\"},
      {"a C: zipfile", {"C:\\HV\\GAME.ZIP"}, " 1 MOVE GAME to disk", " Zipfile exists in A:\\"},
      {"a disk zipfile",
       {"A:\\GAME.ZIP"},
       " 1 MOVE GAME to zipfile on disk",
       " Zipfile exists in C:\\HV"},
      {"both zipfiles: the disk decides",
       {"A:\\GAME.ZIP", "C:\\HV\\GAME.ZIP"},
       " 2 UPDATE zipfile on disk",
       " 1 MOVE GAME to disk"},
      {"disk zipfile and splitfiles: split menu",
       {"A:\\GAME.ZIP", "A:\\GAME.1"},
       " 2 SPLIT/UPDATE 327680 byte splitfiles to disk",
       " 2 UPDATE zipfile on disk"},
      {"C: zipfile and splitfiles: variant S",
       {"C:\\HV\\GAME.ZIP", "A:\\GAME.12"},
       " 2 SPLIT/UPDATE 327680 byte splitfiles to disk",
       " 1 MOVE GAME to disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    // An empty file is enough to make C:\GAME exist, which brings up the menus with the directory
    // in them. It is a .TGT, a type that gives no command word (see
    // FloppyZipfileWithoutCommandWordRunsNothing).
    s.add_file("C:\\GAME\\GAME.TGT", "");
    for (const std::string& f : c.files) s.add_file(f, "bytes");
    use_archivers(s);
    // DRIVE A of the directory menu, or of the directory-and-zipfile menu.
    run_hv(s, "GAME", s.disk.files.count("C:\\HV\\GAME.ZIP") ? "4x" : "2x");
    // The script ends after the disk prompt, so the run stops at the floppy screen that was
    // chosen, and that screen has been drawn a single time.
    EXPECT_EQ(count_on_pages(s, c.shown), 1) << s.screen;
    EXPECT_EQ(count_on_pages(s, c.not_shown), 0) << s.screen;
  }
}

// ---------------------------------------------------------------- each screen, line for line

TEST(HvFloppy, FloppyScreensLineForLine) {
  // The byte counts in the pictures come from the lengths of the file contents: "12345" gives "5
  // bytes or less to ZIP", "1234567" gives 7 for both the minimum and the "X 2" line, and
  // "123456789" on A: gives the 9 bytes needed on C:. Changing a content string changes the
  // picture. Two target files, GAME.BAT and GAME.EXE, give the "Directory exists" line twice.
  struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* keys;
    // Must be a line that no later page of the same run holds, because page_with takes the last
    // page that has it.
    std::string marker;  // a line of the page to compare
    const char* screen;  // the page
  } cases[] = {
      {"zip-first menu",
       {{"C:\\GAME\\GAME.BAT", "12345"}},
       "2x2",
       " 1 ZIP then MOVE/BACKUP/SPLIT",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 5000000 bytes free on C:|
 5 bytes or less to ZIP|
|
 Entered: GAME  |
|
 Directory exists|
|
 1 ZIP then MOVE/BACKUP/SPLIT|
 2 QUIT|
|
 Press a number...|
|
)"},
      {"move/backup menu, two target files",
       {{"C:\\GAME\\GAME.BAT", "b"}, {"C:\\GAME\\GAME.EXE", "e"}, {"C:\\HV\\GAME.ZIP", "1234567"}},
       "4x5",
       " 1 MOVE GAME to disk",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 1457664 bytes free on A:|
 7 bytes minimum to MOVE or BACKUP|
 5000000 bytes free on C:|
 7 X 2 bytes to SPLIT|
|
 Entered: GAME  |
|
 Directory exists|
 Directory exists|
 Zipfile exists in C:\HV|
|
 1 MOVE GAME to disk|
 2 BACKUP GAME to disk|
 3 SPLIT/MOVE...327680 byte splitfiles to disk|
 4 SPLIT/BACKUP 327680 byte splitfiles to disk|
 5 QUIT|
|
 Press a number...|
|
)"},
      {"variant Z, directory with files, update menu",
       {{"C:\\GAME\\GAME.BAT", "b"}, {"A:\\GAME.ZIP", "123456789"}},
       "2x3",
       " 1 MOVE GAME to zipfile on disk",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 1457664 bytes free on A:|
 0 bytes minimum to MOVE or UPDATE|
 5000000 bytes free on C:|
 9 bytes minimum needed on C:|
|
 Entered: GAME  |
|
 Zipfile exists in A:\|
 Directory exists|
|
 1 MOVE GAME to zipfile on disk|
 2 UPDATE zipfile on disk|
 3 QUIT|
|
 Press a number...|
|
)"},
      {"variant Z, no directory, both zipfiles, update menu",
       {{"C:\\HV\\GAME.ZIP", "z"}, {"A:\\GAME.ZIP", "123456789"}},
       "5x3",
       " 1 MOVE GAME to zipfile on disk",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 1457664 bytes free on A:|
 0 bytes to MOVE or UPDATE|
|
 Entered: GAME  |
|
 Zipfile exists in A:\|
 Zipfile exists in C:\HV|
|
 1 MOVE GAME to zipfile on disk|
 2 UPDATE zipfile on disk|
 3 QUIT|
|
 Press a number...|
|
)"},
      {"variant Z with the split menu",
       {{"C:\\HV\\GAME.ZIP", "z"}, {"A:\\GAME.ZIP", "12"}, {"A:\\GAME.1", "s"}},
       "5x3",
       " 1 SPLIT/MOVE...327680 byte splitfiles to disk",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 1457664 bytes free on A:|
 0 bytes to MOVE or UPDATE|
|
 Entered: GAME  |
|
 Zipfile exists in A:\|
 Splitfile exists in A:\|
 Zipfile exists in C:\HV|
|
 1 SPLIT/MOVE...327680 byte splitfiles to disk|
 2 SPLIT/UPDATE 327680 byte splitfiles to disk|
 3 QUIT|
|
 Press a number...|
|
)"},
      {"variant S with the split menu",
       {{"C:\\HV\\GAME.ZIP", "1234"}, {"A:\\GAME.2", "s"}},
       "5x3",
       " 1 SPLIT/MOVE...327680 byte splitfiles to disk",
       R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 5000000 bytes free on C:|
 4 X 2 bytes to SPLIT|
|
 Entered: GAME  |
|
 Splitfile exists in A:\|
 Zipfile exists in C:\HV|
|
 1 SPLIT/MOVE...327680 byte splitfiles to disk|
 2 SPLIT/UPDATE 327680 byte splitfiles to disk|
 3 QUIT|
|
 Press a number...|
|
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    add_files(s, c.files);
    // Free space is fixed for the two drives these cases use, since the pictures quote both
    // numbers. None of the keys picks drive B.
    s.disk.set_free('A', 1457664);
    s.disk.set_free('C', 5000000);
    run_hv(s, "GAME", c.keys);
    // The comparison covers the page from the clear screen to the empty line after the last LF CR,
    // so a missing blank line or an added beep fails it as well.
    EXPECT_EQ(page_picture(page_with(s, c.marker)), c.screen) << s.screen;
    EXPECT_TRUE(s.screen.ends_with("Remove disk from drive bay\n\r\a"));
  }
}

// 0 and Esc are not choices of the move/backup menu. With a target file in C:\GAME the menu is
// printed again below itself on the same page; without one the screen is cleared and drawn anew.
// Two such keys give three drawings in either case, and only their spread over pages differs.
TEST(HvFloppy, NoChoiceKeyReprintsTheMoveBackupMenuBelowOrRefreshes) {
  for (bool target : {true, false}) {
    SCOPED_TRACE(target ? "target probe true: reprint" : "target probe false: refresh");
    FakeServices s;
    s.add_file("C:\\HV\\GAME.ZIP", "zip");
    if (target) s.add_file("C:\\GAME\\GAME.BAT", "b");
    // The literals are cut after \x1b because a hexadecimal escape takes as many hex digits as
    // follow: "\x1b5" would be read as one character with the value 1b5 and not as Esc and then 5.
    run_hv(s, "GAME",
           target ? "4x"
                    "0\x1b"
                    "5"
                  : "5x"
                    "0\x1b"
                    "5");
    // With the target the three drawings are expected on one page (n is 3, one page counted);
    // without it on three pages (n is 1 on each).
    const std::vector<Lines> all = pages(s.screen);
    // The page of the menu: drawn once with its banner (reprints) or three times.
    int menu_pages = 0;
    for (const Lines& page : all) {
      const int n = std::count(page.begin(), page.end(), " 1 MOVE GAME to disk");
      if (n > 0) {
        ++menu_pages;
        // One banner per page either way: the reprint repeats the free space, the items and the
        // "Press a number..." line but not the box above them.
        EXPECT_EQ(std::count(page.begin(), page.end(), hv::banner_lines()[1]), 1);
        EXPECT_EQ(n, target ? 3 : 1);
        EXPECT_EQ(std::count(page.begin(), page.end(), " Press a number..."), target ? 3 : 1);
        EXPECT_EQ(std::count(page.begin(), page.end(), " 1457664 bytes free on A:"),
                  target ? 3 : 1);
      }
    }
    // This also guards the checks inside the loop: if the menu line were on no page, none of them
    // would have run.
    EXPECT_EQ(menu_pages, target ? 1 : 3) << s.screen;
  }
}

// ---------------------------------------------------------------- moves, backups, updates

struct Move {
  // One case of the test below: a machine, a key script, and what must have been run, kept,
  // removed and shown.
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  const char* keys;
  // Not a full list: other runs, such as the cd commands, may come between. A case that needs no
  // archiver leaves it empty, and then nothing is checked about runs.
  std::vector<std::pair<std::string, std::string>> runs;  // line, output ("" screen)
  // Goes in step with `runs` and is read by the same index, so it must have at least as many
  // entries.
  std::vector<std::string> cds_before;  // where each of `runs` is made (drive and dir)
  std::vector<std::pair<std::string, std::string>> after;  // files and bytes afterwards
  // Full upper-case paths, since they are looked up directly in the disk's map, where a path in
  // another form would count as absent.
  std::vector<std::string> gone;
  // Must be the first line of its page: the progress text is written straight after a clear
  // screen.
  const char* progress;
};

TEST(HvFloppy, MovesBackupsAndUpdatesRunTheirProgramsAndLeaveTheFiles) {
  // In the keys the first is DRIVE A, x answers the disk prompt, and the last is the item of the
  // floppy menu: 1 moves, 2 backs up or updates. "2x11" has one more, because the first 1 zips the
  // directory and the second is MOVE on the menu that follows. No case has a key for a finding,
  // since none may be shown.
  const Move cases[] = {
      {"move",
       {{"C:\\HV\\GAME.ZIP", "old"}},
       "5x1",
       {},
       {},
       {{"A:\\GAME.ZIP", "old"}},
       {"C:\\HV\\GAME.ZIP"},
       "Moving..."},
      {"rezip then move",
       {{"C:\\HV\\GAME.ZIP", "old"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "4x1",
       {{"pkzip -uexmrP GAME \\GAME\\*.*", "nul"}},
       {"C:\\HV"},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT"}},
       {"C:\\HV\\GAME.ZIP", "C:\\GAME\\GAME.BAT"},
       "Moving..."},
      {"backup",
       {{"C:\\HV\\GAME.ZIP", "old"}},
       "5x2",
       {},
       {},
       {{"A:\\GAME.ZIP", "old"}, {"C:\\HV\\GAME.ZIP", "old"}},
       {},
       "Backing up..."},
      {"update the disk zipfile",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "2x2",
       {{"pkzip -uexrP A:\\GAME.zip -bc: \\GAME\\*.*", "nul"}},
       {"C:\\"},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT"}, {"C:\\GAME\\GAME.BAT", "b"}},
       {},
       "Updating..."},
      {"move into the disk zipfile",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "2x1",
       {{"pkzip -uexmrP A:\\GAME.zip -bc: \\GAME\\*.*", "nul"}},
       {"C:\\"},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT"}},
       {"C:\\GAME\\GAME.BAT"},
       "Moving..."},
      {"move into the disk zipfile, no directory: the C: zipfile goes over it",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\HV\\GAME.ZIP", "c"}},
       "5x1",
       {},
       {},
       {{"A:\\GAME.ZIP", "c"}},
       {"C:\\HV\\GAME.ZIP", "C:\\HV\\GAME.$$$"},
       "Moving..."},
      {"update, no directory: the C: zipfile is copied",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\HV\\GAME.ZIP", "c"}},
       "5x2",
       {},
       {},
       {{"A:\\GAME.ZIP", "c"}, {"C:\\HV\\GAME.ZIP", "c"}},
       {"C:\\HV\\GAME.$$$"},
       "Updating..."},
      {"zip first, then move",
       {{"C:\\GAME\\GAME.BAT", "b"}},
       "2x11",
       {{"pkzip -uexmrP GAME \\GAME\\*.*", ""}},
       {"C:\\HV"},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT"}},
       {"C:\\HV\\GAME.ZIP", "C:\\GAME\\GAME.BAT"},
       "Moving..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    add_files(s, c.files);
    use_archivers(s);
    const Outcome o = run_hv(s, "GAME", c.keys);
    EXPECT_EQ(o.ending, Ending::finished);
    for (size_t i = 0; i < c.runs.size(); ++i) {
      // Each line is searched from the first run, so this checks that it was made and not its
      // place among the others.
      const int at = run_index(s, c.runs[i].first);
      // An ASSERT, because -1 would be used as an index in the next line.
      ASSERT_GE(at, 0) << c.runs[i].first;
      EXPECT_EQ(s.runs[at].output, c.runs[i].second);
      // The last cd before the run says where it ran.
      std::string dir = "\\";
      // A cd is logged with the name "cd" and the path as its arguments: "cd\hv" leaves "\hv",
      // which becomes "C:\HV" below. With no cd before the run, the root stands. This works
      // because the paths of the cd commands start at the root and the drive is taken to be C:.
      for (int k = 0; k < at; ++k) {
        if (s.runs[k].name == "cd") dir = s.runs[k].arguments;
      }
      std::transform(dir.begin(), dir.end(), dir.begin(), ::toupper);
      EXPECT_EQ("C:" + dir, c.cds_before[i]);
    }
    // Contents are compared and not just presence: a zipfile of the right name with the old bytes
    // would mean that the zip or the copy was skipped.
    for (const auto& [path, bytes] : c.after) EXPECT_EQ(s.read_text(path), bytes) << path;
    // Among these is C:\HV\GAME.$$$ in the two cases that copy over a zipfile already on the
    // floppy: the flow may not leave that file behind.
    for (const std::string& path : c.gone) EXPECT_FALSE(s.disk.files.count(path)) << path;
    const Lines progress = page_with(s, c.progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), c.progress);
    EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a")) << s.screen;
    // When the work succeeds there is no finding to read, so the flow goes from the progress line
    // to the quit screen without waiting for a key.
    EXPECT_EQ(count_on_pages(s, "Press any key..."), 0) << "nothing to tell";
  }
}

// All three are there: the directory and a zipfile on either drive. MOVE zips the directory into
// the floppy's zipfile, so the C: zipfile was not what moved and must stay. The user is told, and
// the k in the script answers that page.
TEST(HvFloppy, MoveIntoTheDiskZipfileKeepsTheCZipfileAndSaysSo) {
  FakeServices s;
  add_files(s,
            {{"A:\\GAME.ZIP", "floppy"}, {"C:\\HV\\GAME.ZIP", "c"}, {"C:\\GAME\\GAME.BAT", "b"}});
  use_archivers(s);
  const Outcome o = run_hv(s, "GAME", "4x1k");
  EXPECT_EQ(s.read_text("A:\\GAME.ZIP"), "zip+GAME.BAT") << "the moved files stay on the floppy";
  EXPECT_EQ(s.read_text("C:\\HV\\GAME.ZIP"), "c");
  EXPECT_EQ(page_picture(page_with(s, "Moving...")), R"(
Moving...|
\a|
The files of C:\GAME went into A:\GAME.ZIP;|
C:\HV\GAME.ZIP was kept as it was|
|
Press any key...|
|
)") << s.screen;
  EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a"));
  EXPECT_EQ(o.end, "C:\\HV");
}

// The floppy takes 2 bytes and the zipfile has 3, so the copy cannot be made. MOVE is the critical
// case: it removes the C: zipfile after a good copy, and here that would lose the one copy there
// is.
TEST(HvFloppy, CopyThatDoesNotCompleteKeepsTheCZipfileAndSaysSo) {
  struct {
    const char* keys;
    const char* progress;
  } cases[] = {{"5x1k", "Moving..."}, {"5x2k", "Backing up..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    FakeServices s;
    s.add_file("C:\\HV\\GAME.ZIP", "zip");
    s.disk.capacity['A'] = 2;
    const Outcome o = run_hv(s, "GAME", c.keys);
    EXPECT_EQ(s.read_text("C:\\HV\\GAME.ZIP"), "zip");
    // A copy that does not fit leaves no file of that name, so the floppy must be as empty as
    // before.
    EXPECT_FALSE(s.disk.files.count("A:\\GAME.ZIP"));
    EXPECT_EQ(page_picture(page_with(s, c.progress)), filled(R"(
{progress}|
\a|
The copy to A: did not complete: the disk is full|
C:\HV\GAME.ZIP was kept|
|
Press any key...|
|
)",
                                                             {{"{progress}", c.progress}}))
        << s.screen;
    EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a"));
    // The k was taken by the "Press any key..." page, which shows that the flow did wait there
    // before it cleared the message.
    EXPECT_TRUE(s.keys.empty());
    EXPECT_EQ(o.end, "C:\\HV");
  }
}

// The fake's copy empties the file it replaces before it finds that the new one is too large, so a
// failed copy would cost the floppy its old zipfile. The flow must bring back the old contents,
// and if C:\HV\GAME.$$$ is already taken it must not start to replace the zipfile at all.
TEST(HvFloppy, CopyOverTheDiskZipfileThatDoesNotCompletePutsItBack) {
  struct {
    const char* label;
    const char* keys;  // zipfile menu: DRIVE A, a key, MOVE or UPDATE, a key at the finding
    std::vector<std::pair<std::string, std::string>> extra;
    const char* screen;  // the page below its progress line
    std::vector<std::pair<std::string, std::string>> after;
  } cases[] = {
      {"MOVE, no directory",
       "5x1k",
       {},
       R"(
\a|
The copy to A: did not complete: the disk is full|
C:\HV\GAME.ZIP was kept|
A:\GAME.ZIP was put back as it was|
|
Press any key...|
|
)",
       {{"A:\\GAME.ZIP", "flop"}, {"C:\\HV\\GAME.ZIP", "a larger zipfile"}}},
      {"UPDATE, no directory",
       "5x2k",
       {},
       R"(
\a|
The copy to A: did not complete: the disk is full|
C:\HV\GAME.ZIP was kept|
A:\GAME.ZIP was put back as it was|
|
Press any key...|
|
)",
       {{"A:\\GAME.ZIP", "flop"}, {"C:\\HV\\GAME.ZIP", "a larger zipfile"}}},
      {"a file in the way on C:",
       "5x1k",
       {{"C:\\HV\\GAME.$$$", "mine"}},
       R"(
\a|
A:\GAME.ZIP was not replaced: C:\HV\GAME.$$$ is in the way|
C:\HV\GAME.ZIP was kept|
|
Press any key...|
|
)",
       {{"A:\\GAME.ZIP", "flop"},
        {"C:\\HV\\GAME.ZIP", "a larger zipfile"},
        {"C:\\HV\\GAME.$$$", "mine"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    add_files(s, {{"A:\\GAME.ZIP", "flop"}, {"C:\\HV\\GAME.ZIP", "a larger zipfile"}});
    // In the last case this adds a GAME.$$$ that was there before the run. Its bytes "mine" must
    // survive, which tells it from a file the flow made itself.
    add_files(s, c.extra);
    // Between the two sizes: "flop" has 4 bytes and fits again when it is put back, "a larger
    // zipfile" has 16 and does not.
    s.disk.capacity['A'] = 8;
    run_hv(s, "GAME", c.keys);
    // Found by the finding's last line and not by the progress line, which differs between MOVE
    // and UPDATE.
    const Lines shown = page_with(s, "Press any key...");
    ASSERT_FALSE(shown.empty()) << s.screen;
    // The first line, the progress text, is dropped so that the cases can share the same picture.
    // The ASSERT above makes sure there is a first line to skip.
    EXPECT_EQ(page_picture(Lines(shown.begin() + 1, shown.end())), c.screen) << s.screen;
    std::map<std::string, std::string> expected(c.after.begin(), c.after.end());
    // Removes the files of the base machine that the case does not speak of, leaving A: and the
    // names that begin with C:\HV\GAME. erase gives the next iterator, so the loop does not step
    // again after it.
    for (auto it = s.disk.files.begin(); it != s.disk.files.end();) {
      it = it->first.starts_with("C:\\HV\\GAME") || it->first.starts_with("A:")
               ? std::next(it)
               : s.disk.files.erase(it);
    }
    // The whole map is compared, so a leftover C:\HV\GAME.$$$ fails the first two cases even
    // though they do not name it.
    EXPECT_EQ(s.disk.files, expected);
  }
}

// PKZIP gives exit code 1 in each case. A flow that went on regardless would move an old zipfile
// to the floppy as if it held the current files, or report an update that was not made.
TEST(HvFloppy, ZipThatFailsMovesNothing) {
  struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* keys;
    const char* told;
  } cases[] = {
      {"rezip then move",
       {{"C:\\HV\\GAME.ZIP", "old"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "4x1k",
       "Zip failed: the files stay in C:\\GAME, nothing was moved to A:"},
      {"move into the disk zipfile",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "2x1k",
       "Zip failed: the files stay in C:\\GAME, A:\\GAME.ZIP was not updated"},
      {"update the disk zipfile",
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\GAME\\GAME.BAT", "b"}},
       "2x2k",
       "Zip failed: the files stay in C:\\GAME, A:\\GAME.ZIP was not updated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    add_files(s, c.files);
    use_archivers(s, {"GAME\\GAME.BAT", "GAME\\SCORES.TXT"}, 0, /*zip_word=*/1);
    // Taken after the setup and just before the run, so that the comparison below covers each file
    // on both drives.
    const auto before = s.disk.files;
    const Outcome o = run_hv(s, "GAME", c.keys);
    // Neither the sources in C:\GAME nor a zipfile may differ, and no working file may be left
    // over.
    EXPECT_EQ(s.disk.files, before);
    EXPECT_EQ(count_on_pages(s, c.told), 1) << s.screen;
    EXPECT_TRUE(s.screen.ends_with("Remove disk from drive bay\n\r\a"));
    // The user is left in the directory that still holds the files, where the other outcomes of a
    // move end elsewhere.
    EXPECT_EQ(o.end, "C:\\GAME");
  }
}

// With a zipfile and a splitfile on the floppy, the directory is zipped before the split menu is
// shown. Both ways in which it can still hold files afterwards are tried: PKZIP fails (1), or it
// reports success (0) and leaves them. Files still in C:\GAME must not make the flow zip again
// when it goes on to the menu.
TEST(HvFloppy, ZipBeforeTheSplitMenuIsMadeOnce) {
  for (uint16_t zip_word : {0, 1}) {
    SCOPED_TRACE(zip_word);
    FakeServices s;
    add_files(s, {{"A:\\GAME.ZIP", "floppy"}, {"A:\\GAME.1", "s"}, {"C:\\GAME\\GAME.BAT", "b"}});
    use_archivers(s, {"GAME\\GAME.BAT", "GAME\\SCORES.TXT"}, 0, zip_word);
    // Set after use_archivers, which would otherwise put its own PKZIP back. This one reports
    // success and changes nothing.
    if (zip_word == 0) {
      // A file that the zip cannot remove.
      s.programs["PKZIP"] = [](FakeServices&, const FakeServices::Run&) -> uint16_t { return 0; };
    }
    // 2 is DRIVE A, x answers the disk prompt, k the finding about the zip, and 3 is QUIT on the
    // split menu.
    const Outcome o = run_hv(s, "GAME", "2xk3");
    int zips = 0;
    // The comparison gives 0 or 1, so the sum is the number of zips into the C: zipfile.
    for (const auto& r : s.runs) zips += r.line() == "pkzip -uexmrP GAME \\GAME\\*.*";
    EXPECT_EQ(zips, 1);
    EXPECT_EQ(
        count_on_pages(
            s, zip_word ? "Zip failed: the files stay in C:\\GAME, C:\\HV\\GAME.ZIP was not updated"
                        : "The zip left files in C:\\GAME: the splitfiles will not hold them"),
        1)
        << s.screen;
    // The finding does not end the flow: the split menu still comes, and comes once.
    EXPECT_EQ(count_on_pages(s, " 1 SPLIT/MOVE...327680 byte splitfiles to disk"), 1) << s.screen;
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_TRUE(s.screen.ends_with("Remove disk from drive bay\n\r\a"));
  }
}

// The splitfile is number 3 with no number 1 beside it, which is enough to bring up the split menu
// here. The directory is zipped into the C: zipfile first, so that the splitfiles would hold its
// files.
TEST(HvFloppy, SplitMenuZipsTheDirectoryFirstShowingPkzip) {
  FakeServices s;
  add_files(s, {{"A:\\GAME.3", "s"}, {"C:\\HV\\GAME.ZIP", "old"}, {"C:\\GAME\\GAME.BAT", "b"}});
  use_archivers(s);
  run_hv(s, "GAME", "4x3");
  const int zip = run_index(s, "pkzip -uexmrP GAME \\GAME\\*.*");
  ASSERT_GE(zip, 0);
  EXPECT_EQ(s.runs[zip].output, "") << "PKZIP's own output is shown";
  // The old contents were replaced before the menu was shown, though the user then chose QUIT.
  EXPECT_EQ(s.read_text("C:\\HV\\GAME.ZIP"), "zip+GAME.BAT");
  EXPECT_EQ(count_on_pages(s, " 1 SPLIT/MOVE...327680 byte splitfiles to disk"), 1);
  const Lines split = page_with(s, " 1 SPLIT/MOVE...327680 byte splitfiles to disk");
  // The m in -uexmrP took GAME.BAT away, so the page drawn after the zip must not list the
  // directory any more.
  EXPECT_EQ(std::count(split.begin(), split.end(), " Directory exists"), 0) << "zipped away";
  EXPECT_EQ(count_on_pages(s, " Splitfile exists in A:\\"), 2) << "before the zip and after it";
}

// ---------------------------------------------------------------- a zipfile on a floppy

TEST(HvFloppy, DiskPromptAndNotFoundScreenOfTheNotFoundMenu) {
  // With nothing of GAME on C:, the menu offers drive A as 1 and drive B as 2. The disk must hold
  // GAME.ZIP or the first splitfile: later ones without GAME.1 do not count, and a zipfile in the
  // other drive is not looked for.
  struct {
    const char* label;
    std::vector<std::string> files;
    const char* keys;
    char drive;
  } cases[] = {
      {"nothing on A", {}, "1x", 'A'},
      {"NAME.2 but no NAME.1 on B", {"B:\\GAME.2", "B:\\GAME.3"}, "2x", 'B'},
      {"the zipfile is on the other drive", {"A:\\GAME.ZIP"}, "2x", 'B'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    for (const std::string& f : c.files) s.add_file(f, "x");
    const Outcome o = run_hv(s, "GAME", c.keys);
    const std::string d = std::string(1, c.drive) + ":";
    EXPECT_EQ(page_picture(page_with(s, "Press any key when ready...")), filled(R"(
Disk containing GAME.zip or GAME.1 must be in {d}|
\a|
Press any key when ready...|
|
)",
                                                                                {{"{d}", d}}));
    // The last page of the run, which shows that nothing follows the message. The script has no
    // key left after the prompt, and the run still finishes, so this screen does not wait for one.
    EXPECT_EQ(page_picture(pages(s.screen).back()), R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
|
 Entered: GAME  |
|
 Zipfile or splitfile not found on disk|
\a\a|
 Remove disk from drive bay|
|
)") << s.screen;
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_EQ(o.end, "C:\\");
  }
}

TEST(HvFloppy, DiskRefreshMenuLineForLineAndTheHandOverToTheSet) {
  FakeServices s;
  s.add_file("B:\\GAME.ZIP", "1234567");
  // A: is given 1 byte free, a number that would stand out if the menu asked for the size of the
  // wrong drive.
  s.disk.set_free('A', 1);
  s.disk.set_free('B', 730112);
  s.disk.set_free('C', 5000000);
  // 2 is drive B, x answers the prompt, Esc is no choice and draws the menu again, 6 is QUIT. The
  // literal is cut so that the 6 is not read as part of the hexadecimal escape.
  run_hv(s, "GAME",
         "2x\x1b"
         "6");
  EXPECT_EQ(page_picture(page_with(s, " 1 RUN on C:")), R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
 730112 bytes free on B:|
 5000000 bytes free on C:|
 7 bytes to COPY, or X 2 (approximate) to RUN or UNZIP|
|
 Entered: GAME  |
|
 Zipfile exists in B:\|
|
 1 RUN on C:|
 2 NOZIP after running|
 3 UNZIP to C:|
 4 COPY zipfile to C:\HV|
 5 VIEW zipfile|
 6 QUIT|
|
 Press a number...|
|
)") << s.screen;
  EXPECT_EQ(count_on_pages(s, " 1 RUN on C:"), 2) << "Esc drew it again";
  EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a"));

  // NAME.1 on the floppy (with or without the zipfile) goes to the set's restore.
  FakeServices t;
  // Both kinds are on the disk, and the splitfile decides: the menu for a plain zipfile must not
  // be shown. The script ends after the prompt, so what the set's restore then does is not checked
  // here.
  add_files(t, {{"A:\\GAME.ZIP", "z"}, {"A:\\GAME.1", "s"}});
  run_hv(t, "GAME", "1x");
  EXPECT_EQ(count_on_pages(t, " 1 RUN on C:"), 0);
}

// RUN lists the zipfile, unzips, runs GAME in its directory and zips the files back with -uexmrP,
// which empties C:\GAME. NOZIP updates the zipfile with -uexrP, so the files stay on C: as well.
// UNZIP and COPY leave the floppy's zipfile as it was, and VIEW returns to the menu, where 6 ends
// it.
TEST(HvFloppy, RunNozipUnzipCopyAndViewFromTheFloppy) {
  struct {
    const char* label;
    const char* keys;
    std::vector<std::pair<std::string, std::string>> runs;  // line, output
    // "zip+GAME.BAT+SCORES.TXT" means that the zipfile was written again from the unzipped files;
    // "floppy" means that it was not touched.
    std::vector<std::pair<std::string, std::string>> after;
    std::vector<std::string> gone;
    const char* end;
  } cases[] = {
      {"RUN on C:",
       "1x1",
       {{"pkzip -vbs A:\\GAME", "C:\\#"},
        {"pkunzip -d A:\\GAME c:\\ GAME\\*.*", "nul"},
        {"cd\\GAME", ""},
        {"GAME", ""},
        {"cd\\hv", ""},
        {"pkzip -uexmrP A:\\GAME \\GAME\\*.*", "nul"}},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT+SCORES.TXT"}},
       {"C:\\GAME\\GAME.BAT", "C:\\#"},
       "C:\\"},
      {"NOZIP after running",
       "1x2",
       {{"pkunzip -d A:\\GAME c:\\ GAME\\*.*", "nul"},
        {"cd\\GAME", ""},
        {"GAME", ""},
        {"pkzip -uexrP A:\\GAME \\GAME\\*.*", "nul"}},
       {{"A:\\GAME.ZIP", "zip+GAME.BAT+SCORES.TXT"}, {"C:\\GAME\\GAME.BAT", "restored"}},
       {},
       "C:\\GAME"},
      {"UNZIP to C:",
       "1x3",
       {{"pkunzip -d A:\\GAME c:\\ GAME\\*.*", "nul"}},
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\GAME\\SCORES.TXT", "restored"}},
       {},
       "C:\\GAME"},
      {"COPY zipfile to C:\\HV",
       "1x4",
       {},
       {{"A:\\GAME.ZIP", "floppy"}, {"C:\\HV\\GAME.ZIP", "floppy"}},
       {"C:\\GAME\\GAME.BAT"},
       "C:\\HV"},
      {"VIEW, then QUIT",
       "1x5k6",
       {{"pkzip -vbs A:\\GAME", "C:\\#"}, {"find \"%\" #", ""}},
       {{"A:\\GAME.ZIP", "floppy"}},
       {"C:\\#", "C:\\GAME\\GAME.BAT"},
       "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    s.add_file("A:\\GAME.ZIP", "floppy");
    use_archivers(s);
    const Outcome o = run_hv(s, "GAME", c.keys);
    // Carried from one expected run to the next, so that the lines must appear in this order, with
    // others allowed between them. Without it, zipping before the program ran would pass.
    int at = 0;
    for (const auto& [line, output] : c.runs) {
      at = run_index(s, line, at);
      ASSERT_GE(at, 0) << line << " in order";
      EXPECT_EQ(s.runs[at].output, output) << line;
    }
    for (const auto& [path, bytes] : c.after) EXPECT_EQ(s.read_text(path), bytes) << path;
    // C:\# holds the listing that PKZIP -vbs writes for RUN and VIEW, and it must be removed
    // before the flow ends.
    for (const std::string& path : c.gone) EXPECT_FALSE(s.disk.files.count(path)) << path;
    EXPECT_TRUE(s.screen.ends_with(clear + "\n\rRemove disk from drive bay\n\r\a")) << s.screen;
    EXPECT_EQ(o.end, c.end);
  }
}

// The stored files are a .TGT and a .TXT, neither of which gives a command to run. RUN and NOZIP
// then unzip and stop: GAME is not run, the zipfile keeps its bytes, and the user is left in the
// directory with the files and the line "Command word: NONE" after the quit text.
TEST(HvFloppy, FloppyZipfileWithoutCommandWordRunsNothing) {
  for (const char* keys : {"1x1", "1x2"}) {
    SCOPED_TRACE(keys);
    FakeServices s;
    s.add_file("A:\\GAME.ZIP", "floppy");
    use_archivers(s, {"GAME\\GAME.TGT", "GAME\\DATA.TXT"});
    const Outcome o = run_hv(s, "GAME", keys);
    EXPECT_FALSE(s.ran("GAME"));
    EXPECT_EQ(s.read_text("A:\\GAME.ZIP"), "floppy");
    EXPECT_TRUE(
        s.screen.ends_with("Unzipping...\n\r\n\rRemove disk from drive bay\n\r\a\n\rCommand "
                           "word: NONE\n\r"))
        << s.screen;
    EXPECT_EQ(o.end, "C:\\GAME");
  }
}

// Exit code 0 from PKUNZIP is not enough to go on: in the second case it succeeds but brings
// nothing into C:\GAME. Both kinds of failure must stop the flow before the program runs and
// before anything is zipped back.
TEST(HvFloppy, FloppyUnzipThatFailsRunsAndZipsNothing) {
  struct {
    const char* label;
    const char* keys;
    uint16_t word;
    Lines stored;
    const char* told;
    // Null when the case has no second line to look for.
    const char* also;
    const char* end;
  } cases[] = {
      {"RUN, PKUNZIP failed",
       "1x1k",
       3,
       {"GAME\\GAME.BAT"},
       "Unzip failed: nothing was run",
       "The directory C:\\GAME may be incomplete",
       "C:\\GAME"},
      {"NOZIP, nothing of GAME\\ stored",
       "1x2k",
       0,
       {"OTHER\\X.TXT"},
       "Unzip failed: nothing was run",
       "A:\\GAME.ZIP holds files outside C:\\GAME: they were left out",
       "C:\\"},
      {"UNZIP, PKUNZIP failed", "1x3k", 3, {}, "Unzip failed", nullptr, "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    s.add_file("A:\\GAME.ZIP", "floppy");
    use_archivers(s, c.stored, c.word);
    const Outcome o = run_hv(s, "GAME", c.keys);
    EXPECT_FALSE(s.ran("GAME"));
    // The prefix covers both -uexmrP and -uexrP. Zipping an incomplete directory back could
    // replace the floppy's good zipfile with a poorer one. The listing run, pkzip -vbs, is not
    // caught by it and is allowed.
    for (const auto& r : s.runs) EXPECT_FALSE(r.line().starts_with("pkzip -u")) << r.line();
    EXPECT_EQ(s.read_text("A:\\GAME.ZIP"), "floppy");
    EXPECT_EQ(count_on_pages(s, c.told), 1) << s.screen;
    EXPECT_EQ(count_on_pages(s, "The zipfile A:\\GAME.ZIP was kept as it was"), 1) << s.screen;
    // The guard is needed because count_on_pages takes a std::string, which must not be built from
    // a null pointer.
    if (c.also) {
      EXPECT_EQ(count_on_pages(s, c.also), 1) << s.screen;
    }
    EXPECT_TRUE(s.screen.ends_with("Press any key...\n\r" + clear +
                                   "\n\rRemove disk from drive bay\n\r\a"));
    // The user is left in C:\GAME when the failed unzip still brought a file there, and in the
    // root when it made no such directory.
    EXPECT_EQ(o.end, c.end);
  }
}

}  // namespace
}  // namespace hvtest
