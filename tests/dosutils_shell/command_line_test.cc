#include "command/command_line.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

bool builtin(std::string_view name) {
  return name == "CD" || name == "ECHO" || name == "DIR" || name == "COPY";
}

TEST(SplitCommand, BuiltinsEndAtBackslashAndDotProgramsStayWhole) {
  struct Case {
    const char* line;
    const char* word;
    const char* tail;
    bool builtin;
  } cases[] = {
      {"cd\\hv", "CD", "\\hv", true},
      {"cd \\hv", "CD", " \\hv", true},
      {"cd..", "CD", "..", true},
      {"echo.", "ECHO", ".", true},
      {"  dir/w", "DIR", "/w", true},
      {"copy/b a+b c", "COPY", "/b a+b c", true},
      {"pkzip -uexmrP GAME \\GAME\\*.*", "pkzip", " -uexmrP GAME \\GAME\\*.*", false},
      {"C:\\DOS\\XCOPY.EXE a b", "C:\\DOS\\XCOPY.EXE", " a b", false},
      {"cdrom.exe", "cdrom.exe", "", false},
      {"a:", "a:", "", false},
      {"", "", "", false},
  };
  for (const auto& c : cases) {
    CommandWord w = split_command(c.line, builtin);
    EXPECT_EQ(w.word, c.word) << c.line;
    EXPECT_EQ(w.tail, c.tail) << c.line;
    EXPECT_EQ(w.builtin, c.builtin) << c.line;
  }
}

TEST(TakeRedirections, OutputAppendAndInputComeOutOfTheLine) {
  struct Case {
    const char* line;
    const char* text;
    const char* input;
    const char* output;
    bool append;
  } cases[] = {
      {"dir NAME.?? > #", "dir NAME.??", "", "#", false},
      {"dir>>log.txt", "dir", "", "log.txt", true},
      {"find \"x\" < in.txt > out.txt", "find \"x\"", "in.txt", "out.txt", false},
      {"find \">\" file", "find \">\" file", "", "", false},
      {"pkzip -vbs GAME >nul", "pkzip -vbs GAME", "", "nul", false},
      {"echo a > one > two", "echo a", "", "two", false},
  };
  for (const auto& c : cases) {
    RedirectedLine r = take_redirections(c.line);
    EXPECT_FALSE(r.error) << c.line;
    EXPECT_EQ(r.text, c.text) << c.line;
    EXPECT_EQ(r.redirections.input, c.input) << c.line;
    EXPECT_EQ(r.redirections.output, c.output) << c.line;
    EXPECT_EQ(r.redirections.append, c.append) << c.line;
  }
  EXPECT_TRUE(take_redirections("dir >").error);
}

TEST(SplitPipeline, QuotedBarStaysInItsPart) {
  EXPECT_EQ(split_pipeline("type a | find \"|\" | sort"),
            (std::vector<std::string>{"type a ", " find \"|\" ", " sort"}));
  EXPECT_EQ(split_pipeline("dir").size(), 1u);
}

TEST(SplitArguments, BatchDelimitersAndQuotes) {
  EXPECT_EQ(split_arguments(" a,b;c=d\te"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(split_arguments(" \"two words\" x"), (std::vector<std::string>{"\"two words\"", "x"}));
  EXPECT_TRUE(split_arguments("   ").empty());
}

TEST(DriveChange, OnlyALetterAndAColon) {
  EXPECT_EQ(drive_change("a:"), 0);
  EXPECT_EQ(drive_change("C:"), 2);
  EXPECT_FALSE(drive_change("C:\\"));
  EXPECT_FALSE(drive_change("1:"));
  EXPECT_FALSE(drive_change("cd"));
}

}  // namespace
}  // namespace shell
