// HV's flows on fake services: the decision order, and the failure paths of its
// steps (an unzip that fails, a zip that fails, a key script that ends), without
// booting a machine. Each test sets up the fake disk and what PKZIP and PKUNZIP do,
// runs the flow as main does, and reads the screen, the programs run and where the
// user was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "manager/command_line.h"
#include "manager/entry.h"
#include "manager/screens.h"
#include "tests/manager/fake_services.h"

namespace hvtest {
namespace {

using hv::Ending;

// The stand-ins (FakeArchivers): PKUNZIP brings back `stored` (paths below C:\), PKZIP's
// listing names them, and PKZIP's move takes C:\NAME's files away. Each gives the word set.
void use_archivers(FakeServices& s, std::vector<std::pair<std::string, std::string>> stored,
                   uint16_t unzip_word = 0, uint16_t zip_word = 0) {
  s.archivers.stored = std::move(stored);
  s.archivers.unzip_word = unzip_word;
  s.archivers.zip_word = zip_word;
  s.use_archivers();
}

const std::vector<std::pair<std::string, std::string>> game_entries = {
    {"GAME\\GAME.BAT", "@echo off\r\nplay\r\n"}, {"GAME\\SCORES.TXT", "1\r\n"}};

// ---------------------------------------------------------------- the decision order

struct DecisionCase {
  const char* label;
  std::vector<const char*> files;  // made with some bytes each
  const char* args;
  const char* keys;
  const char* headline;  // a line the chosen screen shows
  const char* end;
};

TEST(HvFlows, DecisionOrder) {
  const DecisionCase cases[] = {
      {"no name", {}, "", "", " Usage: HV DIRNAME...zips to or runs from C:\\HV", "C:\\"},
      {"the root", {}, "C:\\", "", " Directory not valid", "C:\\"},
      {"the system, any case",
       {"C:\\DOS\\PKZIP.EXE"},
       "dOS",
       "",
       " Directory not valid",
       "C:\\DOS"},
      {"the library, before the declaration",
       {"C:\\HV\\HV.EXE"},
       "Hv = WORD",
       "",
       " Directory not valid",
       "C:\\HV"},
      {"a dot", {"C:\\GAME\\GAME.BAT"}, "GAME.", "", " Directory not valid", "C:\\"},
      {"a declaration", {"C:\\APP\\A.TXT"}, "APP = NONE", "4", " Directory exists", "C:\\APP"},
      {"a target, no zipfile",
       {"C:\\GAME\\GAME.BAT"},
       "GAME",
       "4",
       " Directory exists",
       "C:\\GAME"},
      {"a target and a zipfile",
       {"C:\\GAME\\GAME.EXE", "C:\\HV\\GAME.ZIP"},
       "GAME",
       "6",
       " Zipfile exists in C:\\HV",
       "C:\\GAME"},
      {"a zipfile only", {"C:\\HV\\GAME.ZIP"}, "GAME", "7", " 1 RUN", "C:\\HV"},
      {"files, no target",
       {"C:\\DATA\\A.TXT"},
       "DATA",
       "",
       "\a\a Directory exists, but WORD that runs the program or NONE not found",
       "C:\\DATA"},
      {"neither", {}, "NOPE", "3", " Directory not found", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    for (const char* file : c.files) s.add_file(file, "bytes");
    const Outcome o = run_hv(s, c.args, c.keys);
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_EQ(count_of(s, c.headline), 1) << s.screen;
    EXPECT_EQ(o.end, c.end);
  }
}

TEST(HvFlows, RefusedDeclarationWritesNothing) {
  for (const char* args : {"hv = WORD", "DOS = NONE", "\"MY DIR\" = play", "GAME. = NONE"}) {
    SCOPED_TRACE(args);
    FakeServices s;
    s.add_file("C:\\GAME\\DATA.TXT", "d");
    s.add_file("C:\\HV\\HV.EXE", "hv");
    const auto before = s.disk.files;
    run_hv(s, args, "1");
    EXPECT_EQ(s.disk.files, before);
    EXPECT_TRUE(s.runs.empty() || std::none_of(s.runs.begin(), s.runs.end(), [](const auto& r) {
                  return r.name == "pkzip" || r.name == "pkunzip";
                }));
  }
}

// ---------------------------------------------------------------- another HV on NAME

// Another HV holds the application (or none can be held): the run says so, waits for
// its key and ends at the root, having run nothing and changed no file, however the
// application stands: an empty C:\NAME is the other's, just made for its unzip.
TEST(HvFlows, ANameHeldElsewhereIsLeftAlone) {
  struct Case {
    const char* label;
    const char* args;
    std::vector<const char*> files;
    bool empty_directory;
    hv::Hold hold;
    const char* line;
  } cases[] = {
      {"a zipfile",
       "GAME",
       {"C:\\HV\\GAME.ZIP"},
       false,
       hv::Hold::in_use,
       " Another session is using GAME (C:\\GAME, C:\\HV\\GAME.ZIP)"},
      {"its directory unzipped",
       "game",
       {"C:\\HV\\GAME.ZIP", "C:\\GAME\\GAME.BAT"},
       false,
       hv::Hold::in_use,
       " Another session is using game (C:\\game, C:\\HV\\game.ZIP)"},
      {"its directory empty",
       "GAME",
       {"C:\\HV\\GAME.ZIP"},
       true,
       hv::Hold::in_use,
       " Run HV GAME again once that session has ended"},
      {"a declaration",
       "GAME = NONE",
       {"C:\\GAME\\DATA.TXT"},
       false,
       hv::Hold::in_use,
       " Another session is using GAME (C:\\GAME, C:\\HV\\GAME.ZIP)"},
      {"no holds on this machine",
       "GAME",
       {"C:\\HV\\GAME.ZIP"},
       true,
       hv::Hold::unavailable,
       " takes no lock, so nothing was done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    s.hold = c.hold;
    for (const char* file : c.files) s.add_file(file, "bytes");
    if (c.empty_directory) s.disk.directories.insert("C:\\GAME");
    const auto files = s.disk.files;
    const auto directories = s.disk.directories;
    const Outcome o = run_hv(s, c.args, "x");
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_EQ(s.held, std::vector<std::string>{"GAME"});
    EXPECT_EQ(count_of(s, c.line), 1) << s.screen;
    EXPECT_EQ(count_of(s, "Press any key..."), 1) << s.screen;
    EXPECT_TRUE(s.keys.empty()) << "the key wait took its key";
    EXPECT_EQ(s.disk.files, files);
    EXPECT_EQ(s.disk.directories, directories);
    for (const auto& run : s.runs) {
      EXPECT_TRUE(run.name == "pause" || run.name.starts_with("cd")) << run.line();
    }
    EXPECT_EQ(o.end, "C:\\");
  }
}

// The hold is asked for the directory DOS makes of NAME, and only for a name that
// passes the refusals.
TEST(HvFlows, TheHoldIsOnTheDosDirectoryName) {
  struct Case {
    const char* args;
    std::vector<std::string> held;
  } cases[] = {
      {"longgames", {"LONGGAME"}},
      {"Game = play", {"GAME"}},
      {"\x82t\x82", {"\x90T\x90"}},  // the code page's accented letters fold as DOS folds them
      {"", {}},
      {"dos", {}},
      {"*", {}},
      {"\"\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    FakeServices s;
    run_hv(s, c.args, "3");
    EXPECT_EQ(s.held, c.held);
  }
}

// ---------------------------------------------------------------- a menu's table

// The prompt of a menu takes its count from the menu's table: the digit of an item
// takes its step, any other key (a digit past the last item too) draws the menu again.
TEST(HvFlows, AMenuPicksTheItemsOfItsTable) {
  const struct {
    const char* keys;
    size_t items;
    int result;  // the item's number; 0 for a redraw, -1 when the keys ended
  } cases[] = {
      {"1", 3, 1}, {"3", 3, 3}, {"4", 3, 0}, {"0", 3, 0}, {"x", 3, 0},
      {"3", 2, 0}, {"7", 7, 7}, {"8", 7, 0}, {"", 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " of " + std::to_string(c.items));
    FakeServices s;
    s.type(c.keys);
    hv::Menu<int> menu;
    for (size_t i = 0; i < c.items; ++i) {
      menu.push_back({"ITEM", [i] { return static_cast<int>(i + 1); }});
    }
    EXPECT_EQ(hv::choose(s, menu, 0, -1), c.result);
  }
}

// ---------------------------------------------------------------- an unzip that fails

TEST(HvFlows, UnzipThatFailsRunsAndZipsNothing) {
  for (const char* keys : {"1", "2", "3"}) {  // RUN, NOZIP, UNZIP
    SCOPED_TRACE(keys);
    FakeServices s;
    s.add_file("C:\\HV\\GAME.ZIP", "zip");
    use_archivers(s, game_entries, /*unzip_word=*/1);
    const Outcome o = run_hv(s, "GAME", keys);
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_EQ(count_of(s,
                       "Unzip failed: nothing was run and the zipfile C:\\HV\\GAME.ZIP was "
                       "kept as it was"),
              1)
        << s.screen;
    EXPECT_EQ(count_of(s, "The directory C:\\GAME may be incomplete"), 1) << "files came back";
    EXPECT_TRUE(s.ran("pkunzip -d GAME c:\\ GAME\\*.*"));
    EXPECT_FALSE(s.ran("GAME"));
    EXPECT_FALSE(s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
    EXPECT_FALSE(s.ran("pkzip -uexrP GAME \\GAME\\*.*"));
    EXPECT_EQ(count_of(s, "Directory exists...delete zipfile in C:\\HV?"), 0);
    EXPECT_EQ(o.end, "C:\\GAME");
  }
}

TEST(HvFlows, UnzipThatBringsNoDirectoryBackIsAFailure) {
  // PKUNZIP says all is well, but nothing of GAME\ was stored: no directory, no run.
  FakeServices s;
  s.add_file("C:\\HV\\GAME.ZIP", "zip");
  use_archivers(s, {{"AUTOEXEC.BAT", "rem"}});
  const Outcome o = run_hv(s, "GAME", "1");
  EXPECT_EQ(count_of(s, "C:\\HV\\GAME.ZIP holds files outside C:\\GAME: they were left out"), 1)
      << s.screen;
  EXPECT_EQ(count_of(s, "The directory C:\\GAME may be incomplete"), 0);
  EXPECT_FALSE(s.ran("GAME"));
  EXPECT_FALSE(s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
  EXPECT_FALSE(s.disk.files.count("C:\\HV\\#")) << "the listing is gone";
  EXPECT_EQ(o.end, "C:\\HV");
}

TEST(HvFlows, EntriesOutsideTheDirectoryAreToldAndTheRunGoesOn) {
  FakeServices s;
  s.add_file("C:\\HV\\GAME.ZIP", "zip");
  auto entries = game_entries;
  entries.push_back({"DOS\\PKZIP.EXE", "x"});
  use_archivers(s, entries);
  const Outcome o = run_hv(s, "GAME", "1x");  // RUN, a key at the notice
  EXPECT_EQ(count_of(s, "C:\\HV\\GAME.ZIP holds files outside C:\\GAME: they were left out"), 1)
      << s.screen;
  EXPECT_TRUE(s.ran("GAME"));
  EXPECT_TRUE(s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
  EXPECT_EQ(o.ending, Ending::finished);
  EXPECT_EQ(o.end, "C:\\HV");
}

// ---------------------------------------------------------------- a zip that fails

TEST(HvFlows, ZipThatFailsKeepsTheDirectoryAndAsksNothing) {
  struct {
    const char* label;
    std::vector<const char*> files;
    const char* keys;
  } cases[] = {
      {"RUN", {"C:\\HV\\GAME.ZIP"}, "1"},
      {"NOZIP", {"C:\\HV\\GAME.ZIP"}, "2"},
      {"ZIP of directory and zipfile", {"C:\\HV\\GAME.ZIP", "C:\\GAME\\GAME.BAT"}, "1"},
      {"RUN then ZIP", {"C:\\HV\\GAME.ZIP", "C:\\GAME\\GAME.BAT"}, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    for (const char* file : c.files) s.add_file(file, "bytes");
    use_archivers(s, game_entries, 0, /*zip_word=*/1);
    const Outcome o = run_hv(s, "GAME", c.keys);
    EXPECT_EQ(o.ending, Ending::finished);
    EXPECT_EQ(count_of(s,
                       "Zip failed: the files stay in C:\\GAME, C:\\HV\\GAME.ZIP was not "
                       "updated"),
              1)
        << s.screen;
    EXPECT_EQ(count_of(s, "Directory exists...delete zipfile in C:\\HV?"), 0);
    EXPECT_EQ(o.end, "C:\\GAME");
  }
}

// PKZIP's exit code 2 says the zipfile was written but some files stay behind: the
// screen says so instead of calling the zipfile not updated.
TEST(HvFlows, ZipThatLeftFilesBehindSaysTheZipfileWasUpdated) {
  FakeServices s;
  s.add_file("C:\\HV\\GAME.ZIP", "bytes");
  use_archivers(s, game_entries, 0, /*zip_word=*/2);
  const Outcome o = run_hv(s, "GAME", "1");
  EXPECT_EQ(o.ending, Ending::finished);
  EXPECT_EQ(count_of(s,
                     "Zip incomplete: C:\\HV\\GAME.ZIP was updated, the files it could not "
                     "store stay in C:\\GAME"),
            1)
      << s.screen;
  EXPECT_EQ(s.screen.find("Zip failed"), std::string::npos) << s.screen;
  EXPECT_EQ(o.end, "C:\\GAME");
}

// ---------------------------------------------------------------- a key script that ends

TEST(HvFlows, KeyScriptThatEndsEndsTheRunWhereItStands) {
  struct {
    const char* label;
    std::vector<const char*> files;
    bool outside_entry;
    const char* keys;
    const char* last_line;  // the last line shown before the keys ended
  } cases[] = {
      {"not-found menu", {}, false, "", " Press a number"},
      {"directory menu", {"C:\\GAME\\GAME.BAT"}, false, "", " Press a number..."},
      {"zipfile menu", {"C:\\HV\\GAME.ZIP"}, false, "9", " Press a number..."},
      {"delete question", {"C:\\HV\\GAME.ZIP"}, false, "3", "Press a number..."},
      {"view's key wait", {"C:\\HV\\GAME.ZIP"}, false, "4", "Press any key..."},
      {"the notice of files left out", {"C:\\HV\\GAME.ZIP"}, true, "1", "Press any key..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServices s;
    for (const char* file : c.files) s.add_file(file, "bytes");
    auto entries = game_entries;
    if (c.outside_entry) entries.push_back({"AUTOEXEC.BAT", "rem"});
    use_archivers(s, entries);
    const std::string name = c.files.empty() ? "NOPE" : "GAME";
    const Outcome o = run_hv(s, name, c.keys);
    EXPECT_EQ(o.ending, Ending::broken);
    const auto lines = lines_of(s.screen);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.last_line) << s.screen;
    // Nothing ran after the keys ended: no program, no zip, no exit sequence.
    EXPECT_FALSE(s.ran("GAME"));
    EXPECT_FALSE(s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
    EXPECT_FALSE(s.disk.files.count("C:\\HV\\#"));
    EXPECT_EQ(o.end, c.files.empty() ? "C:\\" : "C:\\HV");
  }
}

}  // namespace
}  // namespace hvtest
