// HV's start, its decision on the first parameter, the help and not-valid screens
// and where the user is left afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

class HvEntry : public testing::Test {
 protected:
  Machine m;
};

TEST_F(HvEntry, HelpScreenLineForLine) {
  for (const std::string args : {"", "\"\""}) {
    RunResult r = run_hv(m, args);
    EXPECT_EQ(rows_picture(screen_rows(r)), R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
|
 Usage: HV DIRNAME...zips to or runs from C:\HV|
        HV...........displays this help screen|
|
 Type commands in any case from any directory.|
 DIRNAME is the directory or zipfile name (no path or file extension).|
 Enter HVINFO for complete information.|
|
 Example: HV MY......zips C:\MY\*.* to or runs from C:\HV\MY.ZIP|
C:\|
)") << "HV "
    << args << "\n"
    << shown(r);
    EXPECT_EQ(count_bel(r.screen), 0);
    // Screen lines end with LF then CR.
    EXPECT_NE(text_after_last_clear(r.screen).find(" Enter HVINFO for complete information.\n\r"),
              std::string::npos);
  }
}

struct RefusedCase {
  const char* args;
  const char* entered;
  const char* end;
};

TEST_F(HvEntry, NotValidScreenForRefusedNames) {
  // A zipfile in the library that a wildcard name must not reach.
  m.write_file("C:\\HV\\KEEP.ZIP", "zipfile bytes");
  const RefusedCase cases[] = {
      {"\\", " Entered: \\", "C:\\"},
      {"c:\\", " Entered: c:\\", "C:\\"},
      {"C:\\", " Entered: C:\\", "C:\\"},
      {"dos", " Entered: dos", "C:\\DOS"},
      {"DOS", " Entered: DOS", "C:\\DOS"},
      {"hv", " Entered: hv", "C:\\HV"},
      {"HV", " Entered: HV", "C:\\HV"},
      {"hv = WORD", " Entered: hv = WORD", "C:\\HV"},
      {"* = NONE", " Entered: * = NONE", "C:\\"},
      {"*", " Entered: *", "C:\\"},
      {"KEE?", " Entered: KEE?", "C:\\"},
      {"..\\HV", " Entered: ..\\HV", "C:\\"},
      {"..", " Entered: ..", "C:\\"},
  };
  for (const auto& c : cases) {
    RunResult r = run_hv(m, c.args);
    EXPECT_EQ(rows_picture(screen_rows(r)), filled(R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
|
{entered}|
|
 Directory not valid|
{end}|
)",
                                                   {{"{entered}", c.entered}, {"{end}", c.end}}))
        << "HV " << c.args << "\n"
        << shown(r);
    EXPECT_EQ(count_bel(r.screen), 2) << c.args;
    EXPECT_NE(text_after_last_clear(r.screen).find(" Directory not valid\n\r\a\a"),
              std::string::npos)
        << c.args;
  }
  // Nothing was written for the refused declarations, nothing deleted.
  EXPECT_FALSE(m.exists("C:\\HV\\HV.BAT"));
  EXPECT_FALSE(m.exists("C:\\HV\\HV.TGT"));
  EXPECT_EQ(m.read_file("C:\\HV\\KEEP.ZIP"), "zipfile bytes");
  EXPECT_TRUE(m.exists("C:\\HV\\HV.EXE"));
}

struct DecisionCase {
  const char* label;
  void (*prepare)(Machine&);
  const char* args;
  const char* keys;
  const char* headline;  // a line the chosen screen shows
  const char* end;
  int bels;
};

TEST_F(HvEntry, DecisionOrder) {
  const DecisionCase cases[] = {
      {"a directory with a target file", [](Machine&) {}, "GAME", "4", " Directory exists",
       "C:\\GAME", 0},
      {"a zipfile only", [](Machine& m) { m.write_file("C:\\HV\\APP.ZIP", std::string(100, 'z')); },
       "APP", "7", " 100 X 2 bytes (approximate) to RUN or UNZIP", "C:\\HV", 0},
      {"a directory with a target and a zipfile",
       [](Machine& m) { m.write_file("C:\\HV\\GAME.ZIP", "z"); }, "GAME", "6",
       " Zipfile exists in C:\\HV", "C:\\GAME", 0},
      {"neither", [](Machine&) {}, "NOPE", "3", " Directory not found", "C:\\", 2},
      {"an empty directory", [](Machine& m) { m.make_dir("C:\\EMPTY"); }, "EMPTY", "3",
       " Directory not found", "C:\\", 2},
      {"files but no target", [](Machine& m) { m.write_file("C:\\DATA\\A.TXT", "a"); }, "DATA", "",
       " Directory exists, but WORD that runs the program or NONE not found", "C:\\DATA", 2},
      {"only a subdirectory", [](Machine& m) { m.write_file("C:\\SUB\\IN\\X.TXT", "x"); }, "SUB",
       "", " Directory exists, but WORD that runs the program or NONE not found", "C:\\", 2},
      {"Dos names C:\\DOS as DOS does", [](Machine&) {}, "Dos", "", " Directory not valid",
       "C:\\DOS", 2},
      {"NAME=WORD is one name, and no DOS name", [](Machine&) {}, "GAME=play", "",
       " Directory not valid", "C:\\", 2},
      {"a device name has no zipfile", [](Machine&) {}, "CON", "3", " Directory not found", "C:\\",
       2},
  };
  for (const auto& c : cases) {
    Machine fresh;
    c.prepare(fresh);
    RunResult r = run_hv(fresh, c.args, c.keys);
    EXPECT_EQ(count_lines(r, c.headline), 1) << c.label << "\n" << shown(r);
    EXPECT_EQ(end_position(r), c.end) << c.label << "\n" << shown(r);
    EXPECT_EQ(count_bel(r.screen), c.bels) << c.label;
  }
}

TEST_F(HvEntry, EmptyDirectoryIsRemovedBeforeTheNotFoundMenu) {
  m.make_dir("C:\\EMPTY");
  RunResult r = run_hv(m, "EMPTY", "3");
  EXPECT_EQ(count_lines(r, " Directory not found"), 1) << shown(r);
  EXPECT_FALSE(m.exists("C:\\EMPTY"));
}

TEST_F(HvEntry, QuotedNameKeepsItsBlankAndMoreThanTwentyWordsStillWork) {
  RunResult quoted = run_hv(m, "\"MY DIR\"", "3");
  EXPECT_EQ(count_lines(quoted, " Entered: MY DIR  "), 1) << shown(quoted);

  std::string many = "GAME";
  for (int i = 2; i <= 25; ++i) many += " w" + std::to_string(i);
  RunResult r = run_hv(m, many, "4");
  EXPECT_EQ(count_lines(r, " Entered: GAME w2 w3"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, " Directory exists"), 1);
  EXPECT_EQ(end_position(r), "C:\\GAME");
}

TEST_F(HvEntry, FreeSpaceIsDriveCsAlsoWhenStartedFromDriveA) {
  RunResult from_c = run_hv(m, "GAME", "4");
  m.write_file("C:\\HVA.BAT", "@ECHO OFF\r\nA:\r\nHV GAME\r\nCD\r\n");
  RunResult from_a = m.run("HVA", "4");
  const auto free_line = [](const RunResult& r) {
    for (const auto& line : appeared_lines(r.screen)) {
      if (line.find(" bytes free on C:") != std::string::npos) return line;
    }
    return std::string();
  };
  ASSERT_NE(free_line(from_c), "") << shown(from_c);
  // The floppy's figure is that of an empty 1.44 MB disk; C:'s is the host's.
  EXPECT_NE(free_line(from_a), " 1457664 bytes free on C:") << shown(from_a);
  EXPECT_NE(free_line(from_a), "") << shown(from_a);
  EXPECT_EQ(end_position(from_a), "C:\\GAME");
}

// hvdos --cwd-file hands the end position to a host shell that follows it.
std::string followed_folder(Machine& m, const std::vector<std::string>& line,
                            const std::string& keys) {
  const std::filesystem::path file = m.folder().parent_path() / "cwd.txt";
  std::vector<std::string> args = {"--cwd-file", file.string(), "/C"};
  args.insert(args.end(), line.begin(), line.end());
  m.hvdos(args, keys);
  std::ifstream in(file);
  std::string folder;
  std::getline(in, folder);
  return folder;
}

TEST_F(HvEntry, HostShellFollowsTheEndPosition) {
  EXPECT_EQ(followed_folder(m, {"HV", "GAME"}, "4"), m.host("C:\\GAME").string());
  EXPECT_EQ(followed_folder(m, {"HV"}, ""), m.drive('C').string());
  EXPECT_EQ(followed_folder(m, {"HV", "hv"}, ""), m.host("C:\\HV").string());
}

TEST_F(HvEntry, CtrlCAtAMenuEndsWithoutTheExitSequence) {
  // GAME has a target and no zipfile: the decision moves to C:\HV for the directory
  // menu. The key script runs out there, which ends HV as Ctrl-C does: the user stays
  // in C:\HV, where the exit sequence would have taken him to C:\GAME.
  EXPECT_EQ(followed_folder(m, {"HV", "GAME"}, ""), m.host("C:\\HV").string());
}

// Every file DOS sees on C: (the platform's own dot files aside), by host path.
std::map<std::string, std::string> files_on_c(const Machine& m) {
  std::map<std::string, std::string> files;
  const std::filesystem::path c = m.drive('C');
  for (const auto& e : std::filesystem::recursive_directory_iterator(c)) {
    if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[std::filesystem::relative(e.path(), c).string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

struct NameCase {
  const char* args;
  const char* own_folder;  // the host folder of C:\NAME when HV may act on it, else ""
};

// With key 1 (ZIP, or RUN where a zipfile exists) after each, nothing outside C:\NAME
// changes: a blank, TAB or dot in NAME, or DOS and HV in any case, are refused.
TEST(HvNames, NothingOutsideTheApplicationIsTouched) {
  const NameCase cases[] = {
      {"\"X ..\" = play", ""},
      {"\"X\t..\" = play", ""},
      {"\"GAME .\" = play", ""},
      {"\"MY DIR\"", ""},
      {"GAME.", ""},
      {"GAME. = NONE", ""},
      {"Hv", ""},
      {"hV", ""},
      {"dOS", ""},
      {"Dos = NONE", ""},
      {"DOS.", ""},
      {"LONGGAMES", "LONGGAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Machine m;
    m.write_file("C:\\X\\X.BAT", "@echo off\r\nplay\r\n");
    m.write_file("C:\\MY\\MY.BAT", "@echo off\r\nplay\r\n");
    m.write_file("C:\\HV\\X.ZIP", "not a zipfile");
    m.write_file("C:\\LONGGAME\\LONGGAME.BAT", "@echo off\r\nrem\r\n");
    m.write_file("C:\\LONGGAME\\DATA.TXT", "long game data\r\n");
    run_hv(m, "", "");  // HVT.BAT exists before the picture is taken
    const auto before = files_on_c(m);
    RunResult r = run_hv(m, c.args, "1");
    const bool refused = std::string(c.own_folder).empty();
    EXPECT_EQ(count_lines(r, " Directory not valid"), refused ? 1 : 0) << shown(r);
    if (!refused) {
      EXPECT_TRUE(m.exists("C:\\HV\\" + std::string(c.own_folder) + ".ZIP")) << shown(r);
    }
    const auto after = files_on_c(m);
    for (const auto& [path, bytes] : before) {
      if (!refused && path.starts_with(std::string(c.own_folder) + "/")) continue;
      if (path == "HVT.BAT") continue;
      auto it = after.find(path);
      ASSERT_NE(it, after.end()) << path << " is gone\n" << shown(r);
      EXPECT_EQ(it->second, bytes) << path;
    }
  }
}

// A name longer than eight characters is the directory DOS shortens it to, there and
// back: the zipfile holds it and brings it back byte for byte.
TEST(HvNames, LongNameZipsAndUnzipsAsDosShortensIt) {
  Machine m;
  m.write_file("C:\\LONGGAME\\LONGGAME.BAT", "@echo off\r\nrem\r\n");
  m.write_file("C:\\LONGGAME\\DATA.TXT", "long game data\r\n");
  RunResult zip = run_hv(m, "LONGGAMES", "1");
  EXPECT_TRUE(std::filesystem::exists(m.host("C:\\HV\\LONGGAME.ZIP"))) << shown(zip);
  EXPECT_FALSE(m.exists("C:\\LONGGAME\\DATA.TXT"));
  EXPECT_EQ(end_position(zip), "C:\\HV");
  RunResult unzip = run_hv(m, "LONGGAMES", "32");  // UNZIP, keep the zipfile
  EXPECT_EQ(m.read_file("C:\\LONGGAME\\DATA.TXT"), "long game data\r\n") << shown(unzip);
  EXPECT_EQ(count_lines(unzip, "Unzip failed"), 0);
  EXPECT_EQ(end_position(unzip), "C:\\LONGGAME");
}

}  // namespace
}  // namespace hvtest
