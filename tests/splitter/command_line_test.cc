#include "splitter/command_line.h"

#include <gtest/gtest.h>

#include "tests/splitter/fake_dos.h"

namespace hvsplit {
namespace {

using Status = CommandLine::Status;

TEST(CommandTail, SplitsAtBlanksWithoutQuoting) {
  EXPECT_EQ(split_command_tail(" BIG.ZIP /s327680 /l"),
            (std::vector<std::string>{"BIG.ZIP", "/s327680", "/l"}));
  EXPECT_EQ(split_command_tail("  \"A B\"\tC  "), (std::vector<std::string>{"\"A", "B\"", "C"}));
  EXPECT_TRUE(split_command_tail("").empty());
  EXPECT_TRUE(split_command_tail("   ").empty());
}

struct OptionCase {
  std::vector<std::string> words;
  Status status;
  std::string error_text;
  std::string input, output;
  int file_count;
  bool size_limit_given;
  int32_t size_limit;
  bool large_mode, delete_original;
};

TEST(CommandLine, OptionsTable) {
  const OptionCase cases[] = {
      // words, status, error, input, output, count, /s given, limit, /l, /d
      {{"BIG.ZIP"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, false, 0, false, false},
      {{"BIG.ZIP", "/s327680", "/l"},
       Status::run,
       "",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       true,
       327680,
       true,
       false},
      {{"BIG.ZIP", "A:", "/3"}, Status::run, "", "BIG.ZIP", "A:", 3, false, 0, false, false},
      {{"BIG.ZIP", "/3"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 3, false, 0, false, false},
      {{"BIG.ZIP", "/150"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 15, false, 0, false, false},
      {{"BIG.ZIP", "/55x"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 55, false, 0, false, false},
      {{"BIG.ZIP", "-$F"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 15, false, 0, false, false},
      {{"BIG.ZIP", "/-1"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 255, false, 0, false, false},
      {{"BIG.ZIP", "/n3"},
       Status::invalid_option,
       "/n3",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/5x"},
       Status::invalid_option,
       "/5x",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/"},
       Status::invalid_option,
       "/",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/s"},
       Status::size_limit_error,
       "",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/s32K"},
       Status::size_limit_error,
       "32K",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/S$1000"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, true, 4096, false, false},
      {{"BIG.ZIP", "-d"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, false, 0, false, true},
      {{"BIG.ZIP", "/D"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, false, 0, false, true},
      {{"BIG.ZIP", "/delete"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, false, 0, false, true},
      {{"BIG.ZIP", "-Large"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 2, false, 0, true, false},
      // The first word is never an option; a second word with an introducer is one.
      {{"/d", "FILE"}, Status::run, "", "/d", "FILE", 2, false, 0, false, false},
      {{"/?"}, Status::run, "", "/?", "/?", 2, false, 0, false, false},
      {{"BIG.ZIP", "OUT", "THIRD", "/4"},
       Status::run,
       "",
       "BIG.ZIP",
       "OUT",
       4,
       false,
       0,
       false,
       false},
      {{"BIG.ZIP", "/4", "OUT"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 4, false, 0, false, false},
      // Later options override earlier ones; a failing one ends the parse.
      {{"BIG.ZIP", "/s5000", "/s9000"},
       Status::run,
       "",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       true,
       9000,
       false,
       false},
      {{"BIG.ZIP", "/s5000", "/sX", "/d"},
       Status::size_limit_error,
       "X",
       "BIG.ZIP",
       "BIG.ZIP",
       2,
       true,
       5000,
       false,
       false},
      {{"BIG.ZIP", "/3", "/7"}, Status::run, "", "BIG.ZIP", "BIG.ZIP", 7, false, 0, false, false},
  };
  for (const OptionCase& c : cases) {
    hvsplit_test::FakeDos dos;
    CommandLine line = parse_command_line(c.words, dos);
    std::string where = "words:";
    for (const auto& w : c.words) where += " " + w;
    EXPECT_EQ(line.status, c.status) << where;
    EXPECT_EQ(line.error_text, c.error_text) << where;
    EXPECT_EQ(line.settings.input_filename, c.input) << where;
    EXPECT_EQ(line.settings.output_filename, c.output) << where;
    EXPECT_EQ(line.settings.file_count, c.file_count) << where;
    EXPECT_EQ(line.settings.size_limit_given, c.size_limit_given) << where;
    EXPECT_EQ(line.settings.size_limit, c.size_limit) << where;
    EXPECT_EQ(line.settings.large_mode, c.large_mode) << where;
    EXPECT_EQ(line.settings.delete_original, c.delete_original) << where;
  }
}

TEST(CommandLine, KeepsTheSignOfTheCountForTheRun) {
  hvsplit_test::FakeDos dos;
  EXPECT_EQ(parse_command_line({"F", "/-1"}, dos).settings.file_count_value, -1);
  EXPECT_EQ(parse_command_line({"F", "/0"}, dos).settings.file_count_value, 0);
  EXPECT_EQ(parse_command_line({"F", "/99"}, dos).settings.file_count_value, 99);
}

TEST(CommandLine, NoWordsIsTheUsageScreen) {
  hvsplit_test::FakeDos dos;
  EXPECT_EQ(parse_command_line({}, dos).status, Status::usage);
}

TEST(CommandLine, LongNamesAreCutTo79Characters) {
  hvsplit_test::FakeDos dos;
  std::string long_name(100, 'X');
  CommandLine line = parse_command_line({long_name, long_name}, dos);
  EXPECT_EQ(line.settings.input_filename, std::string(79, 'X'));
  EXPECT_EQ(line.settings.output_filename, std::string(79, 'X'));
}

TEST(CommandLine, VerifyIsSwitchedOnAtOnceAndPutBackOnAnOptionError) {
  hvsplit_test::FakeDos dos;
  dos.verify = false;
  CommandLine ok = parse_command_line({"F", "/v", "/v"}, dos);
  EXPECT_EQ(ok.status, Status::run);
  EXPECT_TRUE(dos.verify);
  EXPECT_TRUE(ok.settings.verify_writes);
  EXPECT_FALSE(ok.settings.saved_verify)
      << "the second /v must not take the setting it switched on";

  hvsplit_test::FakeDos failing;
  CommandLine bad = parse_command_line({"F", "/v", "/x"}, failing);
  EXPECT_EQ(bad.status, Status::invalid_option);
  EXPECT_FALSE(failing.verify);

  hvsplit_test::FakeDos was_on;
  was_on.verify = true;
  parse_command_line({"F", "/v", "/sZ"}, was_on);
  EXPECT_TRUE(was_on.verify);

  hvsplit_test::FakeDos untouched;
  parse_command_line({"F", "/x", "/v"}, untouched);
  EXPECT_FALSE(untouched.verify);
  EXPECT_EQ(untouched.verify_sets, 0);
}

}  // namespace
}  // namespace hvsplit
