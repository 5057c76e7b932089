#include "installer/autoexec_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EditCase {
  const char* what;
  std::string text;
  std::string edited;  // with the suffix ;C:\HV
};

const std::string long_line(3000, 'X');

const std::vector<EditCase> edit_cases = {
    {"fresh machine",
     "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n",
     "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n"},
    {"two directories", "PATH C:\\DOS;C:\\WINDOWS\r\n", "PATH C:\\DOS;C:\\WINDOWS;C:\\HV\r\n"},
    {"separator kept", "PATH=C:\\DOS;\r\n", "PATH=C:\\DOS;;C:\\HV\r\n"},
    {"every PATH line", "PATH A\r\nECHO\r\nPATH B\r\n",
     "PATH A;C:\\HV\r\nECHO\r\nPATH B;C:\\HV\r\n"},
    {"lower case", "path c:\\dos\r\n", "path c:\\dos;C:\\HV\r\n"},
    {"PATHS matches", "PATHS\r\n", "PATHS;C:\\HV\r\n"},
    {"bare PATH", "PATH\r\n", "PATH;C:\\HV\r\n"},
    {"SET PATH left", "SET PATH=C:\\DOS\r\n", "SET PATH=C:\\DOS\r\n"},
    {"leading blank left", " PATH C:\\DOS\r\n", " PATH C:\\DOS\r\n"},
    {"short line left", "PAT\r\n", "PAT\r\n"},
    {"no PATH line", "@ECHO OFF\r\nPROMPT $P$G\r\n", "@ECHO OFF\r\nPROMPT $P$G\r\n"},
    {"last line without line end", "@ECHO OFF\r\nPATH C:\\DOS",
     "@ECHO OFF\r\nPATH C:\\DOS;C:\\HV\r\n"},
    {"Ctrl-Z at the end dropped", "PATH C:\\DOS\r\n\x1a", "PATH C:\\DOS;C:\\HV\r\n"},
    {"Ctrl-Z ends the text", "PATH A\x1aJUNK\r\nPATH B\r\n", "PATH A;C:\\HV\r\n"},
    {"empty lines kept", "\r\n\r\nPATH X\r\n\r\n", "\r\n\r\nPATH X;C:\\HV\r\n\r\n"},
    {"CR alone ends a line", "PATH A\rECHO B\r", "PATH A;C:\\HV\r\nECHO B\r\n"},
    {"LFs after a CR are its line end", "A\r\n\n\nB\r\n", "A\r\nB\r\n"},
    {"lone LF ends a line", "PATH A\nECHO B\n", "PATH A;C:\\HV\r\nECHO B\r\n"},
    {"lone LF empty lines kept", "A\n\nB", "A\r\n\r\nB\r\n"},
    {"LF before CR", "A\n\rB", "A\r\n\r\nB\r\n"},
    {"empty file", "", ""},
    {"only Ctrl-Z", "\x1a", ""},
    {"long line kept whole", "PATH " + long_line + "\r\nREM " + long_line,
     "PATH " + long_line + ";C:\\HV\r\nREM " + long_line + "\r\n"},
    {"code page 437 bytes kept", "REM \xDB\xDD\x80\r\npath \x82\r\n",
     "REM \xDB\xDD\x80\r\npath \x82;C:\\HV\r\n"},
};

class EditAutoexec : public testing::TestWithParam<EditCase> {};

TEST_P(EditAutoexec, GivesTheEditedText) {
  EXPECT_EQ(install::edit_autoexec(GetParam().text, ";C:\\HV"), GetParam().edited);
}

// The installer reads in blocks, so a CR LF may be cut in two: feeding the text one
// byte at a time gives the same lines as feeding it whole.
TEST_P(EditAutoexec, SameLinesFedByteByByte) {
  std::vector<std::string> lines;
  install::LineSplitter splitter;
  for (char c : GetParam().text) splitter.feed(std::string_view(&c, 1), lines);
  splitter.finish(lines);
  EXPECT_EQ(lines, install::split_lines(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Texts, EditAutoexec, testing::ValuesIn(edit_cases),
                         [](const testing::TestParamInfo<EditCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(PathSuffix, IsSemicolonArgumentAndHv) {
  EXPECT_EQ(install::path_suffix("C:"), ";C:\\HV");
  EXPECT_EQ(install::path_suffix("D:"), ";D:\\HV");
  EXPECT_EQ(install::edit_autoexec("PATH C:\\DOS\r\n", install::path_suffix("D:")),
            "PATH C:\\DOS;D:\\HV\r\n");
}

TEST(UpperCase, ChangesOnlyAtoZ) {
  // DOS folds the code page's accented letters too: "é" is "É".
  EXPECT_EQ(install::upper_case("c:\\x\x82z{`"), "C:\\X\x90Z{`");
}

}  // namespace
