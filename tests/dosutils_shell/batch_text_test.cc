#include "command/batch_text.h"

#include <gtest/gtest.h>
#include <map>

namespace shell {
namespace {

std::optional<std::string> fake_env(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> env = {{"PATH", "C:\\DOS;C:\\HV"},
                                                                      {"NAME", "GAME"}};
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

TEST(ExpandBatchLine, ParametersPercentAndEnvironment) {
  std::vector<std::string> params = {"RUN", "GAME", "play"};
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"%2", "play"},
      {"echo %0 %1 %3.", "echo RUN GAME ."},
      {"find \"%%\" #", "find \"%\" #"},
      {"path %path%;C:\\X", "path C:\\DOS;C:\\HV;C:\\X"},
      {"echo %unset%!", "echo !"},
      {"echo 50% done", "echo 50% done"},
      {"echo %", "echo %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_batch_line(c.line, params, fake_env), c.expanded) << c.line;
}

TEST(ParseIf, TheThreeConditionsWithAndWithoutNot) {
  auto e = parse_if(" errorlevel 4 goto full");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, IfCondition::Kind::errorlevel);
  EXPECT_FALSE(e->negate);
  EXPECT_EQ(e->level, 4);
  EXPECT_EQ(e->command, "goto full");

  auto x = parse_if(" not exist C:\\NAME\\nul md C:\\NAME");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->kind, IfCondition::Kind::exist);
  EXPECT_TRUE(x->negate);
  EXPECT_EQ(x->left, "C:\\NAME\\nul");
  EXPECT_EQ(x->command, "md C:\\NAME");

  auto q = parse_if(" \"%1\"==\"\" goto usage");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->kind, IfCondition::Kind::equal);
  EXPECT_EQ(q->left, "\"%1\"");
  EXPECT_EQ(q->right, "\"\"");
  EXPECT_EQ(q->command, "goto usage");

  auto spaced = parse_if(" NOT a == b echo differ");
  ASSERT_TRUE(spaced);
  EXPECT_TRUE(spaced->negate);
  EXPECT_EQ(spaced->left, "a");
  EXPECT_EQ(spaced->right, "b");
  EXPECT_EQ(spaced->command, "echo differ");
}

TEST(ParseIf, MalformedConditionsAreRefused) {
  for (const char* tail : {"", " errorlevel", " errorlevel x echo", " exist", " a==b", " a b echo"})
    EXPECT_FALSE(parse_if(tail)) << tail;
}

TEST(Labels, ComparedUpperCaseOnEightCharacters) {
  EXPECT_EQ(label_of(":again"), "AGAIN");
  EXPECT_EQ(label_of("  :LongLabelName rest"), "LONGLABE");
  EXPECT_FALSE(label_of("echo :x"));
  EXPECT_EQ(goto_target(" :again"), "AGAIN");
  EXPECT_EQ(goto_target(" longlabelname"), "LONGLABE");
}

TEST(BatchLines, LineEndsAndCtrlZ) {
  EXPECT_EQ(batch_lines("@echo off\r\nplay\r\n"), (std::vector<std::string>{"@echo off", "play"}));
  EXPECT_EQ(batch_lines("a\nb\rc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(batch_lines("a\r\n\r\nb\x1a"
                        "ignored\r\n"),
            (std::vector<std::string>{"a", "", "b"}));
}

TEST(ParseFor, VariableSetAndCommand) {
  auto loop = parse_for(" %f in (a.txt, *.bat;x) do echo %f");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->variable, "%f");
  EXPECT_EQ(loop->items, (std::vector<std::string>{"a.txt", "*.bat", "x"}));
  EXPECT_EQ(loop->command, "echo %f");
  EXPECT_EQ(substitute_for(loop->command, loop->variable, "A.TXT"), "echo A.TXT");
  EXPECT_EQ(substitute_for("type %F & %f", "%f", "X"), "type X & X");
  for (const char* bad :
       {"", " f in (a) do x", " %f (a) do x", " %f in (a do x", " %f in (a) x", " %f in (a) do"})
    EXPECT_FALSE(parse_for(bad)) << bad;
}

}  // namespace
}  // namespace shell
