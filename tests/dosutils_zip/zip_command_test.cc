/*
 * Checks how command lines for zipping and unzipping are parsed, without touching a disk. Each
 * line of text is split into words, passed to parse_zip_command or parse_unzip_command, and the
 * fields of the result are compared with a table row. Both parsers return a result that is either
 * a command or an error text, so the tests assert success before they read fields, and check that
 * the bad zip lines give a text. The last test covers the separate step that turns a bare zipfile
 * name into one with an extension.
 */
#include "ziplib/zip_command.h"

#include <gtest/gtest.h>

namespace ziplib {
namespace {

// Splits at spaces alone: a run of spaces makes no empty word, and there is no quoting, so a test
// line cannot hold a name with a space in it.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : line) {
    if (c == ' ') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last word has no space after it to push it, so it is added here; a line that ends in a
  // space adds nothing.
  if (!cur.empty()) w.push_back(cur);
  return w;
}

struct ZipCase {
  const char* line;
  ZipAction action;
  int level;
  bool move, recurse;
  PathMode paths;
  const char* temp;
  const char* zipfile;
  std::vector<std::string> filespecs;
};

TEST(ZipCommand, EveryFormTheManagerUses) {
  const ZipCase cases[] = {
      {"-uexmrP GAME \\GAME\\*.*",
       ZipAction::update,
       10,
       true,
       true,
       PathMode::from_root,
       "",
       "GAME",
       {"\\GAME\\*.*"}},
      {"-uexrP GAME \\GAME\\*.*",
       ZipAction::update,
       10,
       false,
       true,
       PathMode::from_root,
       "",
       "GAME",
       {"\\GAME\\*.*"}},
      {"-uexmrP A:\\GAME.zip -bc: \\GAME\\*.*",
       ZipAction::update,
       10,
       true,
       true,
       PathMode::from_root,
       "c:",
       "A:\\GAME.zip",
       {"\\GAME\\*.*"}},
      {"-uexrP B:\\GAME -bc: \\GAME\\*.*",
       ZipAction::update,
       10,
       false,
       true,
       PathMode::from_root,
       "c:",
       "B:\\GAME",
       {"\\GAME\\*.*"}},
      // Options apart, in another order, other cases, "/" as the switch character.
      {"-u -ex -m -r -P GAME \\GAME\\*.*",
       ZipAction::update,
       10,
       true,
       true,
       PathMode::from_root,
       "",
       "GAME",
       {"\\GAME\\*.*"}},
      {"/U /EN GAME a.txt b.txt",
       ZipAction::update,
       6,
       false,
       false,
       PathMode::name_only,
       "",
       "GAME",
       {"a.txt", "b.txt"}},
      {"-rp X -b c:\\tmp",
       ZipAction::add,
       9,
       false,
       true,
       PathMode::below_filespec,
       "c:\\tmp",
       "X",
       {}},
      {"-f -e0 X", ZipAction::freshen, 0, false, false, PathMode::name_only, "", "X", {}},
  };
  // SCOPED_TRACE puts the command line into a failure's message, as the EXPECT lines are shared by
  // all rows. ASSERT_TRUE leaves the test at the first line refused, before cmd is dereferenced.
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto cmd = parse_zip_command(words(c.line));
    ASSERT_TRUE(cmd) << cmd.error();
    EXPECT_EQ(cmd->action, c.action);
    EXPECT_EQ(cmd->level, c.level);
    EXPECT_EQ(cmd->move, c.move);
    EXPECT_EQ(cmd->recurse, c.recurse);
    EXPECT_EQ(cmd->paths, c.paths);
    EXPECT_EQ(cmd->temp_path, c.temp);
    EXPECT_EQ(cmd->zipfile, c.zipfile);
    EXPECT_EQ(cmd->filespecs, c.filespecs);
  }
}

// Letters after v combine in one word: in "-vbs" the b sets brief and the s becomes the sort key,
// while "-vrn" gives reverse with key n. The second parse must leave brief unset, so nothing
// carries over from the first.
TEST(ZipCommand, ViewModifiers) {
  auto cmd = parse_zip_command(words("-vbs GAME"));
  ASSERT_TRUE(cmd) << cmd.error();
  EXPECT_EQ(cmd->action, ZipAction::view);
  EXPECT_TRUE(cmd->view.brief);
  EXPECT_EQ(cmd->view.sort, 's');
  cmd = parse_zip_command(words("-vrn A:\\GAME"));
  ASSERT_TRUE(cmd) << cmd.error();
  EXPECT_TRUE(cmd->view.reverse);
  EXPECT_EQ(cmd->view.sort, 'n');
  EXPECT_FALSE(cmd->view.brief);
}

// Covers letters that are not accepted as an option, a level or a view modifier, lines with no
// zipfile named, and two actions at once. Each must fail with a text, whose wording is left open.
TEST(ZipCommand, BadLinesSayWhy) {
  const char* bad[] = {"-q GAME", "-ez GAME", "-vq GAME", "-u", "-b", "-u -f GAME"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    auto cmd = parse_zip_command(words(line));
    EXPECT_FALSE(cmd);
    EXPECT_FALSE(cmd.error().empty());
  }
}

TEST(UnzipCommand, TargetAndFilespecs) {
  // Stands in for the disk: just \GAME is a directory. That decides the rows below where a lone
  // word follows the zipfile: "\GAME" becomes the target, but "PLAY.EXE" a filespec with the
  // target left empty.
  auto is_dir = [](const std::string& p) { return p == "\\GAME"; };
  struct Case {
    const char* line;
    bool directories;
    const char* zipfile;
    const char* target;
    std::vector<std::string> filespecs;
  } cases[] = {
      {"-d GAME c:\\", true, "GAME", "c:\\", {}},
      {"-d A:\\GAME c:\\", true, "A:\\GAME", "c:\\", {}},
      {"-d \\hv\\GAME c:\\", true, "\\hv\\GAME", "c:\\", {}},
      {"GAME a: *.TXT", false, "GAME", "a:", {"*.TXT"}},
      {"GAME \\GAME", false, "GAME", "\\GAME", {}},
      {"GAME PLAY.EXE", false, "GAME", "", {"PLAY.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto cmd = parse_unzip_command(words(c.line), is_dir);
    ASSERT_TRUE(cmd) << cmd.error();
    EXPECT_EQ(cmd->directories, c.directories);
    EXPECT_EQ(cmd->zipfile, c.zipfile);
    EXPECT_EQ(cmd->target, c.target);
    EXPECT_EQ(cmd->filespecs, c.filespecs);
  }
  EXPECT_FALSE(parse_unzip_command(words("-d")));
  EXPECT_FALSE(parse_unzip_command(words("-x GAME")));
}

// Only a dot in the last part of the path counts as an extension: "\V1.0\GAME" still gets .ZIP,
// and "A:\GAME.zip" keeps its own lower case.
TEST(ZipCommand, NameWithoutExtensionMeansZip) {
  EXPECT_EQ(with_zip_extension("GAME"), "GAME.ZIP");
  EXPECT_EQ(with_zip_extension("A:\\GAME"), "A:\\GAME.ZIP");
  EXPECT_EQ(with_zip_extension("\\hv\\GAME"), "\\hv\\GAME.ZIP");
  EXPECT_EQ(with_zip_extension("A:\\GAME.zip"), "A:\\GAME.zip");
  EXPECT_EQ(with_zip_extension("\\V1.0\\GAME"), "\\V1.0\\GAME.ZIP");
  EXPECT_EQ(with_zip_extension("A:GAME"), "A:GAME.ZIP");
}

}  // namespace
}  // namespace ziplib
