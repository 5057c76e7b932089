// The command-word declaration's exact bytes, and the no-target screen.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

struct DeclarationCase {
  std::vector<std::string> declarations;  // the words after "HV APP", one run each
  const char* file;                       // the target file written
  std::string bytes;
};

class Declaration : public testing::TestWithParam<DeclarationCase> {};

TEST_P(Declaration, AppendsTheTargetFileAndShowsTheDirectoryMenu) {
  const DeclarationCase& c = GetParam();
  Machine m;
  m.write_file("C:\\APP\\DATA.TXT", "data");
  for (const std::string& words : c.declarations) {
    RunResult r = run_hv(m, "APP " + words, "4");
    EXPECT_EQ(count_lines(r, " Directory exists"), 1) << words << "\n" << shown(r);
    EXPECT_EQ(end_position(r), "C:\\APP") << words;
  }
  EXPECT_EQ(m.read_file(c.file), c.bytes);
  const std::string other =
      std::string(c.file).ends_with(".BAT") ? "C:\\APP\\APP.TGT" : "C:\\APP\\APP.BAT";
  EXPECT_FALSE(m.exists(other));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Declaration,
    testing::Values(
        DeclarationCase{{"= play"}, "C:\\APP\\APP.BAT", "@echo off\r\nplay\r\n"},
        DeclarationCase{{"= NONE"}, "C:\\APP\\APP.TGT", "NONE\r\n"},
        DeclarationCase{{"= none"}, "C:\\APP\\APP.TGT", "none\r\n"},
        DeclarationCase{{"= None"}, "C:\\APP\\APP.BAT", "@echo off\r\nNone\r\n"},
        DeclarationCase{{"="}, "C:\\APP\\APP.BAT", "@echo off\r\n\r\n"},
        DeclarationCase{{"= \"play -fast\""}, "C:\\APP\\APP.BAT", "@echo off\r\nplay -fast\r\n"},
        DeclarationCase{
            {"= play", "= Run"}, "C:\\APP\\APP.BAT", "@echo off\r\nplay\r\n@echo off\r\nRun\r\n"}),
    [](const testing::TestParamInfo<DeclarationCase>& info) {
      std::string words;
      for (const auto& w : info.param.declarations) words += w + " ";
      return case_name(info.index, words);
    });

TEST(DeclarationWithoutDirectory, WritesNothingAndStillShowsTheDirectoryMenu) {
  Machine m;
  RunResult r = run_hv(m, "GHOST = play", "4");
  EXPECT_EQ(count_lines(r, " Directory exists"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, " 0 bytes or less to ZIP"), 1) << shown(r);
  EXPECT_FALSE(m.exists("C:\\GHOST"));
  EXPECT_EQ(end_position(r), "C:\\");
}

TEST(NoTargetScreen, LineForLine) {
  Machine m;
  m.write_file("C:\\DATA\\A.TXT", "a");
  RunResult r = run_hv(m, "DATA");
  std::vector<std::string> rows = screen_rows(r);
  ASSERT_GT(rows.size(), 3u) << shown(r);
  // {free}: the free space of C:, checked below.
  EXPECT_EQ(rows_picture(rows), filled(R"(
┌─────────────────────────────────────────────────────────────────────────────┐|
│ Run from Zipfiles     -     HOVANE v5.1                                     │|
└─────────────────────────────────────────────────────────────────────────────┘|
{free}|
 18 bytes or less to create target file|
|
 Entered: DATA|
|
 Directory exists, but WORD that runs the program or NONE not found|
|
 Using any case, substitute the WORD that runs the program for WORD and enter:|
|
                                 HV DATA = WORD|
|
 If no word to run the program exists, e.g., a directory of data files, or|
 if multiple applications exist, e.g., a directory of utilities, enter:|
|
                                 HV DATA = NONE|
C:\DATA|
)",
                                       {{"{free}", rows[3]}}))
      << shown(r);
  EXPECT_NE(text_after_last_clear(r.screen).find("\n\r Entered: DATA  \n\r"), std::string::npos);
  EXPECT_TRUE(rows[3].starts_with(" ") && rows[3].ends_with(" bytes free on C:")) << rows[3];
  EXPECT_EQ(count_bel(r.screen), 2);
  // The two beeps open the headline's line.
  EXPECT_NE(text_after_last_clear(r.screen).find(
                "\n\r\a\a Directory exists, but WORD that runs the program or NONE not found\n\r"),
            std::string::npos);
}

}  // namespace
}  // namespace hvtest
