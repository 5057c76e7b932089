#include "command/copy_arguments.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(CopyArguments, TheSplitFileJoin) {
  CopyArguments a = parse_copy_arguments(" /b NAME.0 + NAME.?? NAME.zip");
  ASSERT_FALSE(a.error);
  EXPECT_TRUE(a.joined);
  ASSERT_EQ(a.sources.size(), 2u);
  EXPECT_EQ(a.sources[0].pattern, "NAME.0");
  EXPECT_EQ(a.sources[1].pattern, "NAME.??");
  EXPECT_TRUE(a.sources[0].binary);
  EXPECT_TRUE(a.sources[1].binary);
  EXPECT_EQ(a.destination, "NAME.zip");
  EXPECT_TRUE(a.destination_binary);
}

TEST(CopyArguments, PlusMayTouchTheNamesAndJoinsDefaultToText) {
  CopyArguments a = parse_copy_arguments(" a.txt+b.txt+c.txt all.txt");
  ASSERT_FALSE(a.error);
  EXPECT_TRUE(a.joined);
  ASSERT_EQ(a.sources.size(), 3u);
  EXPECT_FALSE(a.sources[2].binary);
  EXPECT_EQ(a.destination, "all.txt");
  EXPECT_FALSE(a.destination_binary);
}

TEST(CopyArguments, SwitchAppliesToTheFileBeforeItAndAfter) {
  CopyArguments a = parse_copy_arguments(" a.txt + b.bin /b + c.bin d");
  ASSERT_EQ(a.sources.size(), 3u);
  EXPECT_FALSE(a.sources[0].binary);
  EXPECT_TRUE(a.sources[1].binary);
  EXPECT_TRUE(a.sources[2].binary);
}

TEST(CopyArguments, SingleCopiesAreBinaryAndMayLackADestination) {
  CopyArguments a = parse_copy_arguments(" A:\\GAME.ZIP");
  ASSERT_FALSE(a.error);
  EXPECT_FALSE(a.joined);
  EXPECT_TRUE(a.sources[0].binary);
  EXPECT_FALSE(a.destination);

  CopyArguments b = parse_copy_arguments(" *.* a:/v");
  EXPECT_FALSE(b.error);
  EXPECT_EQ(b.destination, "a:");
}

TEST(CopyArguments, Errors) {
  EXPECT_EQ(parse_copy_arguments("").error, "Required parameter missing");
  EXPECT_EQ(parse_copy_arguments(" a b c").error, "Too many parameters - c");
  EXPECT_EQ(parse_copy_arguments(" /q a b").error, "Invalid switch - /Q");
}

}  // namespace
}  // namespace shell
