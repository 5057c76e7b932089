#include "find/find_text.h"

#include <gtest/gtest.h>

namespace find {
namespace {

TEST(FindArguments, TextFilesAndSwitches) {
  FindArguments a = parse_find_arguments(" \"bytes\" #");
  ASSERT_FALSE(a.error);
  EXPECT_EQ(a.text, "bytes");
  EXPECT_EQ(a.files, (std::vector<std::string>{"#"}));

  FindArguments b = parse_find_arguments(" /v /C /n /I \"say \"\"hi\"\"\" a.txt b.txt");
  ASSERT_FALSE(b.error);
  EXPECT_TRUE(b.invert && b.count_only && b.numbers && b.ignore_case);
  EXPECT_EQ(b.text, "say \"hi\"");
  EXPECT_EQ(b.files.size(), 2u);

  FindArguments stdin_only = parse_find_arguments(" \"%\"");
  ASSERT_FALSE(stdin_only.error);
  EXPECT_TRUE(stdin_only.files.empty());
}

TEST(FindArguments, Errors) {
  for (const char* tail : {"", " bytes #", " \"open #", " /x \"a\" b"})
    EXPECT_TRUE(parse_find_arguments(tail).error) << tail;
}

TEST(SearchText, LinesThatHoldTheText) {
  std::string listing =
      " Directory of C:\\NAME\r\n\r\nNAME     1  327,680\r\n        2 file(s) 655,360 bytes\r\n"
      "            1,457,664 bytes free\r\n";
  FindArguments a = parse_find_arguments(" \"bytes\" #");
  SearchResult r = search_text(listing, a);
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.output, "        2 file(s) 655,360 bytes\r\n            1,457,664 bytes free\r\n");
}

TEST(SearchText, SwitchesChangeWhatQualifies) {
  std::string text =
      "Alpha\nbeta\r\nALPHA beta\ngamma\x1a"
      "alpha after the end\n";
  struct Case {
    const char* tail;
    size_t count;
    const char* output;
  } cases[] = {
      {" \"Alpha\"", 1, "Alpha\r\n"},
      {" /i \"alpha\"", 2, "Alpha\r\nALPHA beta\r\n"},
      {" /v \"beta\"", 2, "Alpha\r\ngamma\r\n"},
      {" /n \"beta\"", 2, "[2]beta\r\n[3]ALPHA beta\r\n"},
      {" /c \"a\"", 4, ""},
      {" \"\"", 0, ""},
      {" /i \"\"", 0, ""},
      {" /c /v \"\"", 4, ""},
  };
  for (const auto& c : cases) {
    SearchResult r = search_text(text, parse_find_arguments(c.tail));
    EXPECT_EQ(r.count, c.count) << c.tail;
    EXPECT_EQ(r.output, c.output) << c.tail;
  }
}

TEST(SearchText, IgnoringCaseFoldsTheCodePagesAccentedLetters) {
  SearchResult r = search_text("M\x84rz\nM\x8ERZ\nMarz\n", parse_find_arguments(" /i \"\x84\""));
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.output, "M\x84rz\r\nM\x8ERZ\r\n");
}

}  // namespace
}  // namespace find
