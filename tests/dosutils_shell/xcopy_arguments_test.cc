#include "xcopy/xcopy_arguments.h"

#include <gtest/gtest.h>

namespace xcopy {
namespace {

TEST(XcopyArguments, TheFloppyCopyAndTheGathering) {
  XcopyArguments m = parse_xcopy_arguments(" NAME.?? A:\\ /m");
  ASSERT_FALSE(m.error);
  EXPECT_EQ(m.source, "NAME.??");
  EXPECT_EQ(m.destination, "A:\\");
  EXPECT_TRUE(m.move_archive);
  EXPECT_FALSE(m.archive_only);

  XcopyArguments g = parse_xcopy_arguments(" A:\\NAME.?? \\NAME");
  ASSERT_FALSE(g.error);
  EXPECT_EQ(g.source, "A:\\NAME.??");
  EXPECT_EQ(g.destination, "\\NAME");
  EXPECT_FALSE(g.move_archive);
}

TEST(XcopyArguments, SwitchesGluedAndInAnyCase) {
  XcopyArguments a = parse_xcopy_arguments(" \\SRC\\*.*/s/E /a /W /p DEST");
  ASSERT_FALSE(a.error);
  EXPECT_EQ(a.source, "\\SRC\\*.*");
  EXPECT_EQ(a.destination, "DEST");
  EXPECT_TRUE(a.subdirectories);
  EXPECT_TRUE(a.empty_directories);
  EXPECT_TRUE(a.archive_only);
  EXPECT_TRUE(a.wait_first);
  EXPECT_TRUE(a.prompt_each);
}

TEST(XcopyArguments, DateSwitch) {
  XcopyArguments a = parse_xcopy_arguments(" *.* A: /D:12-20-26");
  ASSERT_FALSE(a.error);
  ASSERT_TRUE(a.since);
  EXPECT_EQ(a.since->year, 2026);
  EXPECT_EQ(a.since->month, 12);
  EXPECT_EQ(a.since->day, 20);
  EXPECT_TRUE(parse_xcopy_arguments(" *.* A: /D:13-01-90").error);
}

TEST(XcopyArguments, Errors) {
  EXPECT_EQ(parse_xcopy_arguments("").error, "Invalid number of parameters");
  EXPECT_EQ(parse_xcopy_arguments(" a b c").error, "Too many parameters - c");
  EXPECT_EQ(parse_xcopy_arguments(" a b /z").error, "Invalid parameter - /z");
}

}  // namespace
}  // namespace xcopy
