#include "manager/screen_lines.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

TEST(BannerLines, AreThreeBoxLinesOf79Characters) {
  const auto lines = banner_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\xDA" + std::string(77, '\xC4') + "\xBF");
  EXPECT_EQ(lines[1],
            "\xB3 Run from Zipfiles     -     HOVANE v5.1" + std::string(37, ' ') + "\xB3");
  EXPECT_EQ(lines[2], "\xC0" + std::string(77, '\xC4') + "\xD9");
  for (const auto& line : lines) EXPECT_EQ(line.size(), 79u);
}

TEST(EnteredLine, AlwaysWritesBothJoiningBlanks) {
  EXPECT_EQ(entered_line({}), " Entered:   ");
  EXPECT_EQ(entered_line({"A"}), " Entered: A  ");
  EXPECT_EQ(entered_line({"GAME", "=", "play"}), " Entered: GAME = play");
  EXPECT_EQ(entered_line({"a", "b", "c", "d"}), " Entered: a b c");
}

TEST(MenuBodyLines, FollowTheStandardScreen) {
  MenuBody body;
  body.information = {information_line("100", " bytes free on C:")};
  body.entered = " Entered: X  ";
  body.headlines = {" Directory exists"};
  body.items = {"ZIP", "QUIT"};
  const std::vector<std::string> expected = {
      " 100 bytes free on C:",
      "",
      " Entered: X  ",
      "",
      " Directory exists",
      "",
      " 1 ZIP",
      " 2 QUIT",
      "",
      " Press a number...",
  };
  EXPECT_EQ(menu_body_lines(body), expected);
}

TEST(ZipFailedLine, TellsAFailedZipFromOneThatLeftFilesBehind) {
  EXPECT_EQ(zip_failed_line(1, "C:\\HV\\GAME.ZIP", "C:\\GAME"),
            "Zip failed: the files stay in C:\\GAME, C:\\HV\\GAME.ZIP was not updated");
  EXPECT_EQ(zip_failed_line(0x100, "A:\\GAME.ZIP", "C:\\GAME"),
            "Zip failed: the files stay in C:\\GAME, A:\\GAME.ZIP was not updated");
  EXPECT_EQ(zip_failed_line(2, "A:\\GAME.ZIP", "C:\\GAME"),
            "Zip incomplete: A:\\GAME.ZIP was updated, the files it could not store stay in "
            "C:\\GAME");
}

}  // namespace
}  // namespace hv
