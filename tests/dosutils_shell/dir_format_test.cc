#include "command/dir_format.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(DirFormat, EntryLinesKeepTheirColumns) {
  dos::DateTime morning{2026, 12, 20, 9, 5, 0};
  dos::DateTime noon{1999, 1, 2, 12, 30, 0};
  dos::DateTime midnight{2000, 3, 4, 0, 1, 0};
  EXPECT_EQ(dir_entry_line("COMMAND.COM", false, 54645, morning),
            "COMMAND  COM        54,645 12-20-26   9:05a");
  EXPECT_EQ(dir_entry_line("DOS", true, 0, noon), "DOS          <DIR>         01-02-99  12:30p");
  EXPECT_EQ(dir_entry_line("NAME.12", false, 327680, midnight),
            "NAME     12        327,680 03-04-00  12:01a");
  EXPECT_EQ(dir_entry_line("#", false, 0, morning), "#                        0 12-20-26   9:05a");
}

TEST(DirFormat, TotalsAndFreeLinesHoldBytes) {
  EXPECT_EQ(dir_totals_line(12, 3932160), "       12 file(s)      3,932,160 bytes");
  EXPECT_EQ(dir_free_line(1457664), "                       1,457,664 bytes free");
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(2147483647), "2,147,483,647");
}

TEST(DirFormat, WideCells) {
  EXPECT_EQ(dir_wide_cell("GAME.ZIP", false), "GAME.ZIP        ");
  EXPECT_EQ(dir_wide_cell("HV", true), "[HV]            ");
}

}  // namespace
}  // namespace shell
