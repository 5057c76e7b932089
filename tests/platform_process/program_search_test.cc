#include <gtest/gtest.h>

#include <set>

#include "dos/process.h"

namespace dos::detail {
namespace {

struct Case {
  const char* name;
  std::set<std::string> files;  // relative names are in the current directory
  std::string program;
  std::string path;
  std::optional<std::string> found;
};

const std::vector<std::string> com_exe = {".COM", ".EXE"};

TEST(ProgramSearch, Order) {
  const Case cases[] = {
      {"current directory first",
       {"PKZIP.EXE", "C:\\DOS\\PKZIP.EXE"},
       "PKZIP",
       "C:\\DOS",
       "PKZIP.EXE"},
      {".COM before .EXE", {"HV.COM", "HV.EXE"}, "HV", "", "HV.COM"},
      {"a name with a dot as it is",
       {"HVSPLIT.EXE", "HVSPLIT.EXE.COM"},
       "HVSPLIT.EXE",
       "",
       "HVSPLIT.EXE"},
      {"a name with a dot is not extended", {"A.B.COM"}, "A.B", "C:\\X", std::nullopt},
      {"backslash added where missing",
       {"C:\\DOS\\XCOPY.EXE"},
       "XCOPY",
       "C:\\DOS",
       "C:\\DOS\\XCOPY.EXE"},
      {"backslash not doubled", {"C:\\DOS\\XCOPY.EXE"}, "XCOPY", "C:\\DOS\\", "C:\\DOS\\XCOPY.EXE"},
      {"empty PATH entries skipped", {"C:\\HV\\HV.EXE"}, "HV", ";;C:\\HV;", "C:\\HV\\HV.EXE"},
      {"first entry that has it",
       {"C:\\HV\\FIND.EXE", "C:\\DOS\\FIND.EXE"},
       "FIND",
       "C:\\DOS;C:\\HV",
       "C:\\DOS\\FIND.EXE"},
      {"a batch file is left to COMSPEC", {"GAME.BAT"}, "GAME", "C:\\DOS", std::nullopt},
      {"nothing found", {}, "NOPE", "C:\\DOS;C:\\HV", std::nullopt},
      {"a name with a directory only there",
       {"C:\\DOS\\PKZIP.EXE"},
       "\\HV\\PKZIP",
       "C:\\DOS",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search compares names as DOS does: in upper case.
    auto exists = [&](const std::string& name) {
      std::string u = name;
      for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return c.files.count(u) > 0;
    };
    auto found = find_program(c.program, c.path, com_exe, exists);
    if (c.found) {
      ASSERT_TRUE(found.has_value());
      std::string u = *found;
      for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(u, *c.found);
    } else {
      EXPECT_FALSE(found.has_value()) << *found;
    }
  }
}

TEST(ProgramSearch, PathEntriesInOrderFindTheFirst) {
  std::set<std::string> files = {"C:\\HV\\HVSPLIT.EXE", "C:\\DOS\\HVSPLIT.COM"};
  auto exists = [&](const std::string& n) { return files.count(n) > 0; };
  EXPECT_EQ(find_program("HVSPLIT", "C:\\HV;C:\\DOS", com_exe, exists), "C:\\HV\\HVSPLIT.EXE");
  EXPECT_EQ(find_program("HVSPLIT", "C:\\DOS;C:\\HV", com_exe, exists), "C:\\DOS\\HVSPLIT.COM");
}

TEST(ProgramSearch, InterpreterAlsoFindsBatchFiles) {
  std::set<std::string> files = {"GAME.BAT"};
  auto exists = [&](const std::string& n) { return files.count(n) > 0; };
  EXPECT_EQ(find_program("GAME", "", {".COM", ".EXE", ".BAT"}, exists), "GAME.BAT");
}

TEST(Autoexec, Environment) {
  auto env = environment_from_autoexec(
      "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n"
      "set temp=C:\\TEMP\r\nREM SET X=1\r\n");
  EXPECT_EQ(env, (std::vector<std::string>{"PROMPT=$P$G", "PATH=C:\\DOS;C:\\HV",
                                           "COMSPEC=C:\\COMMAND.COM", "TEMP=C:\\TEMP"}));
}

TEST(Autoexec, ComspecByDefaultAndLaterLinesWin) {
  auto env = environment_from_autoexec("PATH=c:\\dos\r\nPATH C:\\HV\r\nSET A=1\r\nSET A=\r\n");
  EXPECT_EQ(env, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\HV"}));
}

TEST(EnvironmentCarrier, RoundTrip) {
  std::vector<std::string> env = {"PATH=C:\\DOS", "ODD=50%\nand more", "EMPTY="};
  EXPECT_EQ(decode_environment(encode_environment(env)), env);
  EXPECT_TRUE(decode_environment(encode_environment({})).empty());
}

TEST(ExitWord, HowAChildEnded) {
  EXPECT_EQ(exit_word(false, 0, 0), 0x0000);
  EXPECT_EQ(exit_word(false, 4, 0), 0x0004);
  EXPECT_EQ(exit_word(false, 0, 1), 0x0100);
  EXPECT_EQ(exit_word(false, 0, 2), 0x0200);
  EXPECT_EQ(exit_word(true, 2 /* SIGINT */, 0), 0x0100);
  EXPECT_NE(exit_word(true, 11, 0), 0x0000);
}

}  // namespace
}  // namespace dos::detail
