// The plan of an adoption: which name the application gets, where each entry goes,
// what is left out, and how the command word is declared, on entries as a zipfile
// made elsewhere holds them.
#include "ziplib/adoption.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ziplib::CommandWord;

// Feeds hand-made lists of zipfile entries to the adoption planner and checks the plan it returns.
// A table of cases is turned into source entries, planned with callbacks that stand in for the
// names already in use and for DOS's path limit, and compared field by field with the expected
// result. Two further tests cover how a candidate becomes a directory name, and what happens when
// a path is too deep or no file remains. Nothing is written to disk, as the planner gets its
// surroundings only through the callbacks.
struct Given {
  const char* name;
  bool encrypted = false;
  bool readable = true;
};

// Builds entries in the order given, which matters because the plan's stored names are compared in
// order. Each gets the same size, 10.
std::vector<ziplib::SourceEntry> entries(const std::vector<Given>& given) {
  std::vector<ziplib::SourceEntry> out;
  for (const Given& g : given) {
    ziplib::SourceEntry e;
    e.info.name = g.name;
    e.info.size = 10;
    // A trailing slash marks a directory, as in zipfiles, so the attribute is set to match. The
    // empty check must come first, since back() on an empty string is undefined.
    if (!e.info.name.empty() && e.info.name.back() == '/') e.info.attributes = 0x10;
    e.encrypted = g.encrypted;
    e.readable = g.readable;
    out.push_back(e);
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<Given> source;
  const char* file_name;
  // Names the callback reports as in use. With GAME and GAME~1 here, "game" must become GAME~2.
  // The "hv" case leaves this empty and still expects HV~1, so the planner itself reserves that
  // name.
  std::set<std::string> taken;
  const char* name;                 // the application's name
  // A single top folder is replaced by the application's name, not nested under it: "Commander
  // Keen/keen.exe" becomes COMMANDE/KEEN.EXE, and the folder's own entry is neither stored nor
  // counted as left out.
  std::vector<std::string> stored;  // the new zipfile's names, in order
  // Only the number is compared, not the reasons. In the mixed case three names that leave the
  // directory, one encrypted entry and one unreadable entry make 5.
  size_t left_out;
  // Programs in subfolders do not count: bin/tool.com alone gives none. One top-level program
  // under another name gives declared.
  CommandWord word;
  // Filled only for declared (a .BAT that starts the program) and none (a .TGT); the other two
  // outcomes expect both strings empty.
  const char* target;  // "NAME.BAT" / "NAME.TGT" / ""
  const char* target_text;
};

TEST(Adoption, PlansTheApplicationFromWhatTheZipfileHolds) {
  const std::vector<Case> cases = {
      {"files at the top",
       {{"KEEN4E.EXE"}, {"readme.txt"}, {"data/level1.dat"}},
       "keen4",
       {},
       "KEEN4",
       {"KEEN4/KEEN4E.EXE", "KEEN4/README.TXT", "KEEN4/DATA/LEVEL1.DAT"},
       0,
       CommandWord::declared,
       "KEEN4.BAT",
       "@echo off\r\nKEEN4E\r\n"},
      {"one top folder of a long name names it",
       {{"Commander Keen/"}, {"Commander Keen/keen.exe"}, {"Commander Keen/Saves/"}},
       "ck-1.4",
       {},
       "COMMANDE",
       {"COMMANDE/KEEN.EXE", "COMMANDE/SAVES/"},
       0,
       CommandWord::declared,
       "COMMANDE.BAT",
       "@echo off\r\nKEEN\r\n"},
      {"several top folders stay folders",
       {{"bin/tool.com"}, {"doc/tool.txt"}},
       "Tools 2",
       {},
       "TOOLS2",
       {"TOOLS2/BIN/TOOL.COM", "TOOLS2/DOC/TOOL.TXT"},
       0,
       CommandWord::none,
       "TOOLS2.TGT",
       "NONE\r\n"},
      {"a name taken gets the next free number",
       {{"game.exe"}},
       "game",
       {"GAME", "GAME~1"},
       "GAME~2",
       {"GAME~2/GAME.EXE"},
       0,
       CommandWord::declared,
       "GAME~2.BAT",
       "@echo off\r\nGAME\r\n"},
      {"DOS, HV and devices are never an application's name",
       {{"x.txt"}},
       "hv",
       {},
       "HV~1",
       {"HV~1/X.TXT"},
       0,
       CommandWord::none,
       "HV~1.TGT",
       "NONE\r\n"},
      {"a program that bears the name needs no declaration",
       {{"Zork.com"}, {"zork.dat"}, {"other.exe"}},
       "zork",
       {},
       "ZORK",
       {"ZORK/ZORK.COM", "ZORK/ZORK.DAT", "ZORK/OTHER.EXE"},
       0,
       CommandWord::bears_name,
       "",
       ""},
      {"several programs leave the choice to the user",
       {{"setup.exe"}, {"play.exe"}, {"go.bat"}},
       "arcade",
       {},
       "ARCADE",
       {"ARCADE/SETUP.EXE", "ARCADE/PLAY.EXE", "ARCADE/GO.BAT"},
       0,
       CommandWord::several,
       "",
       ""},
      {"two names that make one DOS name both come through",
       {{"Long Name 1.txt"}, {"Long Name 2.txt"}, {"long name 1.txt"}},
       "docs",
       {},
       "DOCS",
       {"DOCS/LONG_NAM.TXT", "DOCS/LONG_N~1.TXT"},
       1,  // the same name again in another case: stored twice
       CommandWord::none,
       "DOCS.TGT",
       "NONE\r\n"},
      {"names outside the directory, encrypted and unreadable entries are left out",
       {{"../evil.bat"},
        {"/abs.txt"},
        {"c:/x.txt"},
        {"secret.txt", true},
        {"new.bin", false, false},
        {"ok.txt"}},
       "mixed",
       {},
       "MIXED",
       {"MIXED/OK.TXT"},
       5,
       CommandWord::none,
       "MIXED.TGT",
       "NONE\r\n"},
      {"an already declared application keeps its declaration",
       {{"app/app.bat"}, {"app/run.exe"}},
       "whatever",
       {},
       "APP",
       {"APP/APP.BAT", "APP/RUN.EXE"},
       0,
       CommandWord::bears_name,
       "",
       ""},
      {"a directory deeper than DOS reaches is left out with what is in it",
       {{"a.txt"}, {"toolongdirectorynameforthetest/b.txt"}},
       "deep",
       {},
       "DEEP",
       {"DEEP/A.TXT", "DEEP/TOOLONGD/B.TXT"},
       0,
       CommandWord::none,
       "DEEP.TGT",
       "NONE\r\n"},
  };
  for (const Case& c : cases) {
    std::string why;
    // The last callback is the depth limit, here 64 characters of directory path.
    auto plan = ziplib::plan_adoption(
        entries(c.source), c.file_name, [&](const std::string& n) { return c.taken.count(n) > 0; },
        [](const std::string& dir) { return dir.size() <= 64; }, why);
    // The plan is dereferenced below, so a missing one ends the whole test and later cases do not
    // run; the EXPECT lines let the loop go on.
    ASSERT_TRUE(plan) << c.what << ": " << why;
    EXPECT_EQ(plan->name, c.name) << c.what;
    std::vector<std::string> stored;
    for (const auto& e : plan->entries) stored.push_back(e.name);
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(plan->left_out.size(), c.left_out) << c.what;
    EXPECT_EQ(plan->word, c.word) << c.what;
    EXPECT_EQ(plan->target_file, c.target) << c.what;
    EXPECT_EQ(plan->target_text, c.target_text) << c.what;
  }
}

TEST(Adoption, NamesAreOnePlainDosDirectoryName) {
  struct {
    const char* candidate;
    // An empty result means nothing usable was left, as for "...". The umlaut's literal is split
    // because B and E are hex digits and would be read as part of the \xBC escape.
    const char* name;
  } names[] = {
      {"keen", "KEEN"},
      {"Commander Keen 4", "COMMANDE"},
      {"v1.4", "V14"},
      {"a+b=c", "ABC"},
      {"[x]", "X"},
      {"", ""},
      {"...", ""},
      {"über",
       "\xC3\xBC"
       "BER"},
      {"tab\there", "TABHERE"},
      {"\x84rger", "\x8ERGER"},  // code page 437's accented letters fold as DOS folds them
  };
  for (const auto& n : names)
    EXPECT_EQ(ziplib::application_name(n.candidate), n.name) << n.candidate;
}

TEST(Adoption, DirectoryTooDeepOrNothingToAdopt) {
  std::string why;
  // A limit of 12 lets X and DEEPER through but not X, DEEPER and STILL, which with two separators
  // already take 14 characters.
  auto fits = [](const std::string& dir) { return dir.size() <= 12; };
  auto none = [](const std::string&) { return false; };
  auto plan =
      ziplib::plan_adoption(entries({{"a.txt"}, {"deeper/still/b.txt"}}), "x", none, fits, why);
  ASSERT_TRUE(plan);
  // Must stop the test on a mismatch, because the next line indexes the first element.
  ASSERT_EQ(plan->left_out.size(), 1u);
  EXPECT_NE(plan->left_out[0].find("deeper than DOS reaches"), std::string::npos);
  // An empty folder and a name that climbs out leave no file to store, so no plan comes back and
  // the reason is in why.
  EXPECT_FALSE(ziplib::plan_adoption(entries({{"only/"}, {"../x"}}), "x", none, fits, why));
  EXPECT_NE(why.find("holds no file"), std::string::npos) << why;
}

}  // namespace
