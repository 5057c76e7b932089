// Real DOS programs (assembled with nasm at build time) on a fresh machine, started
// through hvdos and COMMAND.COM as a user starts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

std::string program_bytes(const std::string& file) {
  std::ifstream in(std::filesystem::path(REALMODE_TEST_PROGRAMS) / file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

bool shows(const std::string& recording, const std::string& text) {
  for (const auto& line : hvtest::appeared_lines(recording))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class RealMode : public testing::Test {
 protected:
  // Puts a test program into C:\ under its DOS name.
  void install(const std::string& file) {
    std::string bytes = program_bytes(file);
    ASSERT_FALSE(bytes.empty()) << file;
    m.write_file("C:\\" + upper(file), bytes);
  }
  hvtest::Machine m;
};

struct ExitCase {
  std::string argument;
  int code;
};

TEST_F(RealMode, ExitCodeOfAComProgramIsTheErrorlevel) {
  install("exitcode.com");
  for (const ExitCase& c : std::vector<ExitCase>{{"0", 0}, {"7", 7}, {"255", 255}}) {
    auto r = m.run("exitcode " + c.argument, "", false);
    EXPECT_EQ(r.exit_code, c.code) << c.argument << r.screen;
    EXPECT_EQ(r.stdout_bytes, "exit code " + c.argument + "\r\n");
  }
}

TEST_F(RealMode, ComProgramFindsPspTailFcbsEnvironmentAndStackAsDosSetsThem) {
  install("loader.com");
  auto r = m.run("loader ONE B:TWO.TXT");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
}

TEST_F(RealMode, ExeProgramIsLoadedWithItsRelocationsAndStack) {
  install("mzexe.exe");
  auto r = m.run("mzexe");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
}

TEST_F(RealMode, OutputOfADosProgramGoesWhereTheLineRedirectsIt) {
  install("exitcode.com");
  EXPECT_EQ(m.run("exitcode 3 > OUT.TXT").exit_code, 3);
  EXPECT_EQ(m.run("exitcode 4 >> OUT.TXT").exit_code, 4);
  EXPECT_EQ(m.read_file("C:\\OUT.TXT"), "exit code 3\r\nexit code 4\r\n");
  auto r = m.run("exitcode 5 | find \"code\"");
  EXPECT_TRUE(shows(r.screen, "exit code 5")) << r.screen;
}

}  // namespace
