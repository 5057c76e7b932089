// PLAY.EXE, the demo application in C:\GAME, started as GAME.BAT starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

int count_lines(const std::string& text) {
  int lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
  }
  return lines;
}

class PlayE2e : public testing::Test {
 protected:
  void SetUp() override { m.write_file("C:\\PLAYGAME.BAT", "@echo off\r\ncd \\game\r\nplay\r\n"); }
  hvtest::Machine m;
};

TEST_F(PlayE2e, AKeyAddsALineToTheScores) {
  const std::string before = m.read_file("C:\\GAME\\SCORES.TXT");
  hvtest::RunResult result = m.run("playgame", "x");
  EXPECT_EQ(result.exit_code, 0);

  const std::string after = m.read_file("C:\\GAME\\SCORES.TXT");
  ASSERT_EQ(after.substr(0, before.size()), before);
  const std::string added = after.substr(before.size());
  EXPECT_EQ(count_lines(added), 1) << added;
  EXPECT_EQ(added.rfind("Played on ", 0), 0u) << added;
  EXPECT_NE(added.find(", key x\r\n"), std::string::npos) << added;

  std::vector<std::string> lines = hvtest::appeared_lines(result.screen);
  auto shows = [&](const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows("GAME - the demo application of our PC")) << result.screen;
  EXPECT_TRUE(shows("Press a key to play, Esc to leave...")) << result.screen;
  EXPECT_TRUE(shows("Played 0 times so far.")) << result.screen;
  EXPECT_TRUE(shows(added.substr(0, added.size() - 2))) << result.screen;

  // The next game counts the first.
  result = m.run("playgame", "y");
  EXPECT_TRUE(hvtest::text_after_last_clear(result.screen).find("Played 1 time so far.") !=
              std::string::npos)
      << result.screen;
  EXPECT_EQ(count_lines(m.read_file("C:\\GAME\\SCORES.TXT")), count_lines(before) + 2);
}

TEST_F(PlayE2e, EscLeavesTheScoresAlone) {
  const std::string before = m.read_file("C:\\GAME\\SCORES.TXT");
  EXPECT_EQ(m.run("playgame", hvtest::keys::esc).exit_code, 0);
  EXPECT_EQ(m.read_file("C:\\GAME\\SCORES.TXT"), before);
}

}  // namespace
