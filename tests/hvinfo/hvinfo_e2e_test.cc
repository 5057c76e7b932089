// HVINFO, the manager's manual, as a user of a fresh machine pages through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/harness/harness.h"

namespace {

bool appeared(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool appeared_starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The first page, then Esc: the manual ends there and the screen is left empty.
TEST(Hvinfo, FirstPageThenEscLeaves) {
  hvtest::Machine machine;
  ASSERT_TRUE(machine.exists("C:\\HV\\HVINFO.EXE"));
  auto r = machine.run("HVINFO", hvtest::keys::esc);
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_TRUE(appeared(lines, " HVINFO - Run from Zipfiles: the complete information")) << r.screen;
  EXPECT_TRUE(
      appeared(lines, "   HV NAME = WORD      declare WORD as the command word of C:\\NAME"));
  EXPECT_TRUE(appeared_starting(lines, " Page 1 of ")) << r.screen;
  EXPECT_FALSE(appeared_starting(lines, " Page 2 of ")) << r.screen;
  EXPECT_EQ(r.screen.find("End of key input"), std::string::npos);
  auto screen = hvtest::final_screen(r.screen);
  for (const auto& row : screen.rows) EXPECT_EQ(row, "");
}

// Any key, an extended one too, shows the next page; the pages cover the menus, the
// floppy work and the refused names; a key on the last page leaves.
TEST(Hvinfo, AnyKeyPagesOnToTheEnd) {
  hvtest::Machine machine;
  auto r = machine.run("HVINFO", "x" + hvtest::keys::f1 + " " + "yq");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  auto lines = hvtest::appeared_lines(r.screen);
  for (const char* page :
       {" Page 1 of 5", " Page 2 of 5", " Page 3 of 5", " Page 4 of 5", " Page 5 of 5"})
    EXPECT_TRUE(appeared_starting(lines, page)) << page;
  EXPECT_TRUE(appeared(lines, " Page 5 of 5 - press any key to leave"));
  for (const char* heading : {" The menus on drive C:", " Floppy disks: DRIVE A and DRIVE B",
                              " Names HV refuses", " Where HV leaves you"})
    EXPECT_TRUE(appeared(lines, heading)) << heading;
  EXPECT_EQ(r.screen.find("End of key input"), std::string::npos) << r.screen;
}

// What the manual says of where HV leaves you holds on a fresh machine: each case's
// end position, and the manual's line for it naming the choice.
TEST(Hvinfo, WhereHvLeavesYouIsWhereItEnds) {
  hvtest::Machine machine;
  auto manual = machine.run("HVINFO", "xxxx ");
  auto lines = hvtest::appeared_lines(manual.screen);
  struct Case {
    std::string name, keys, end, manual_line;
  } cases[] = {
      {"GAME", "1", "C:\\HV",
       "   C:\\HV      when C:\\HV\\NAME.ZIP exists and C:\\NAME holds no file: after"},
      {"GAME", "1x", "C:\\HV", "               ZIP, RUN, VIEW or QUIT at the zipfile menu"},
      {"GAME", "32", "C:\\GAME",
       "   C:\\NAME    when C:\\NAME still holds files: after UNZIP, NOZIP after"},
      {"NEW", "3", "C:\\",
       "   C:\\        when neither is there: the help screen, QUIT at \"Directory"},
      {"", "", "C:\\",
       "   C:\\        when neither is there: the help screen, QUIT at \"Directory"},
  };
  machine.make_dir("C:\\T");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.keys);
    EXPECT_TRUE(appeared(lines, c.manual_line)) << c.manual_line;
    // Started from another directory, so that where it started is not where it ends.
    machine.write_file("C:\\T\\GO.BAT", "@ECHO OFF\r\nCD \\T\r\nHV " + c.name + "\r\nCD\r\n");
    auto r = machine.run("C:\\T\\GO", c.keys, false);
    EXPECT_TRUE(r.stdout_bytes.ends_with(c.end + "\r\n")) << r.stdout_bytes;
  }
}

}  // namespace
