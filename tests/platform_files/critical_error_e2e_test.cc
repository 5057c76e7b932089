// DOS's own question for a floppy drive without a disk, as a user meets it at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

namespace {

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class CriticalErrorTest : public ::testing::Test {
 protected:
  hvtest::Machine pc;
  void SetUp() override {
    // Take the disk out of A:.
    std::ofstream(pc.folder() / "A" / "drive.cfg") << "format=1.44M\ndisk=\n";
  }
};

TEST_F(CriticalErrorTest, AbortEndsTheProgram) {
  auto r = pc.run("dir a:", "a");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1) << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?a"), 1);
}

TEST_F(CriticalErrorTest, RetryAfterPuttingADiskInGoesOn) {
  pc.write_file("C:\\HELLO.TXT", "hello\r\n");
  auto r = pc.run("copy c:\\hello.txt a:\\", hvtest::keys::next_disk_a + "r");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1) << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?r"), 1);
  EXPECT_EQ(pc.read_file("A:\\HELLO.TXT"), "hello\r\n");
}

TEST_F(CriticalErrorTest, FailMakesTheCallFail) {
  auto r = pc.run("dir a:", "f");
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(count_lines(lines, "Not ready reading drive A"), 1) << hvtest::final_screen(r.screen).picture();
  EXPECT_EQ(count_lines(lines, "Abort, Retry, Fail?f"), 1);
}

}  // namespace
