// COMMAND.COM through hvdos on a fresh machine, as a user (and the manager) runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/dosutils_shell/e2e_helpers.h"

namespace {

using namespace dosutils_test;

TEST(CommandInterpreter, CdWithoutBlankChangesTheCallersDirectory) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "command /c cd\\hv", "cd", "cd \\nothere", "cd", "cd..", "cd"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_EQ(lines_with(lines, "C:\\"), (std::vector<std::string>{"C:\\HV", "C:\\HV", "C:\\"}));
  EXPECT_TRUE(has_line(lines, "Invalid directory"));
}

// CD, MD and RD take one word: a second one is told and nothing is done.
TEST(CommandInterpreter, ExtraWordsAfterCdMdRdAreTooManyParameters) {
  hvtest::Machine m;
  struct Case {
    std::string line, told;
  } cases[] = {
      {"cd \\ xyz", "Too many parameters - xyz"},
      {"cd \\hv game", "Too many parameters - game"},
      {"md new1 new2", "Too many parameters - new2"},
      {"rd \\game \\notes", "Too many parameters - \\notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    m.write_file("C:\\T.BAT", batch({"@echo off", "cd \\dos", c.line, "cd"}));
    auto lines = lines_of(m.run("t"));
    EXPECT_TRUE(has_line(lines, c.told)) << hvtest::final_screen(m.run("t").screen).picture();
    EXPECT_TRUE(has_line(lines, "C:\\DOS")) << "the directory stays";
  }
  EXPECT_FALSE(m.exists("C:\\DOS\\NEW1"));
  EXPECT_TRUE(m.exists("C:\\GAME\\PLAY.EXE"));
}

TEST(CommandInterpreter, DriveChangeHoldsForTheCaller) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT", batch({"@echo off", "command /c a:", "cd", "c:", "cd", "x:"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_TRUE(has_line(lines, "A:\\"));
  EXPECT_TRUE(has_line(lines, "C:\\"));
  EXPECT_TRUE(has_line(lines, "Invalid drive specification"));
}

TEST(CommandInterpreter, BatchFileRunsTheCommandWordOnItsSecondLine) {
  hvtest::Machine m;
  m.make_dir("C:\\APP");
  m.write_file("C:\\APP\\APP.BAT", batch({"@echo off", "find \"needle\" data.txt"}));
  m.write_file("C:\\APP\\DATA.TXT", "hay\r\na needle here\r\nmore hay\r\n");
  m.write_file("C:\\T.BAT", batch({"@echo off", "cd\\app", "app"}));
  auto r = m.run("t");
  auto lines = lines_of(r);
  EXPECT_TRUE(has_line(lines, "---------- DATA.TXT"));
  EXPECT_TRUE(has_line(lines, "a needle here"));
  EXPECT_FALSE(has_line(lines, "more hay"));
  EXPECT_TRUE(lines_with(lines, "find").empty()) << "ECHO OFF shows no batch line";
  EXPECT_EQ(r.exit_code, 0);
}

// A batch file that CALLs itself: each call runs inside the last, so the interpreter
// stops the nesting at its bound with a line that says so, and every level then goes on
// to its next line.
TEST(CommandInterpreter, BatchFileThatCallsItselfStopsAtTheBound) {
  hvtest::Machine m;
  m.write_file("C:\\X\\C.BAT", batch({"@echo off", "echo in", "call C:\\X\\C.BAT", "echo out"}));
  auto r = m.run("C:\\X\\C.BAT");
  auto lines = lines_of(r);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "in"), 256);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "out"), 256);
  EXPECT_TRUE(has_line(lines,
                       "Too many batch files called one inside another (256): "
                       "C:\\X\\C.BAT not called"));
  EXPECT_EQ(r.exit_code, 1);  // the refused CALL's errorlevel; ECHO leaves it
}

TEST(CommandInterpreter, DirIntoAFileThenFindBytesShowsTotalsAndFreeSpace) {
  hvtest::Machine m;
  m.make_dir("C:\\NAME");
  for (int i = 1; i <= 3; ++i)
    m.write_file("C:\\NAME\\NAME." + std::to_string(i), pattern_bytes(327680, i));
  m.write_file("C:\\NAME\\NAME.ZIP", "not a splitfile");
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "cd\\name", "dir NAME.?? > #", "find \"bytes\" #", "del #"}));
  auto lines = lines_of(m.run("t"));
  ASSERT_TRUE(has_line(lines, "---------- #"));
  auto with_bytes = lines_with(lines, "bytes");
  ASSERT_EQ(with_bytes.size(), 2u);
  EXPECT_NE(with_bytes[0].find("3 file(s)"), std::string::npos) << with_bytes[0];
  EXPECT_NE(with_bytes[0].find("983,040 bytes"), std::string::npos) << with_bytes[0];
  EXPECT_NE(with_bytes[1].find("bytes free"), std::string::npos) << with_bytes[1];
  EXPECT_FALSE(m.exists("C:\\NAME\\#"));
}

TEST(CommandInterpreter, DirListingHasHeadingEntriesAndTotals) {
  hvtest::Machine m;
  m.make_dir("C:\\D");
  m.make_dir("C:\\D\\SUB");
  m.write_file("C:\\D\\GAME.ZIP", std::string(12345, 'x'));
  auto lines = lines_of(m.run("dir c:\\d"));
  EXPECT_TRUE(has_line(lines, " Volume in drive C has no label"));
  EXPECT_TRUE(has_line(lines, " Directory of C:\\D"));
  auto game = lines_with(lines, "GAME     ZIP");
  ASSERT_EQ(game.size(), 1u);
  EXPECT_EQ(game[0].substr(0, 26), "GAME     ZIP        12,345");
  ASSERT_EQ(lines_with(lines, "SUB          <DIR>").size(), 1u);
  ASSERT_EQ(lines_with(lines, "..           <DIR>").size(), 1u);
  EXPECT_EQ(lines_with(lines, "        1 file(s)         12,345 bytes").size(), 1u);
  EXPECT_EQ(lines_with(lines, " bytes free").size(), 1u);

  auto none = lines_of(m.run("dir c:\\d\\*.txt"));
  EXPECT_TRUE(has_line(none, "File not found"));
}

TEST(CommandInterpreter, CopyJoinTakesSplitFilesInNumericOrder) {
  hvtest::Machine m;
  m.make_dir("C:\\NAME");
  std::string expected;
  for (int i = 1; i <= 12; ++i) expected += pattern_bytes(1000 + i, i);
  // Written out of order: the join must still follow the numbers.
  for (int i : {10, 2, 12, 1, 9, 3, 11, 4, 5, 6, 7, 8})
    m.write_file("C:\\NAME\\NAME." + std::to_string(i), pattern_bytes(1000 + i, i));
  m.write_file("C:\\T.BAT", batch({"@echo off", "cd\\name", "attrib -a NAME.??", "attrib NAME.1",
                                   "copy /b NAME.0 + NAME.?? NAME.ZIP"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_EQ(m.read_file("C:\\NAME\\NAME.ZIP"), expected);
  EXPECT_TRUE(has_line(lines, "        1 file(s) copied"));
  auto listing = lines_with(lines, "C:\\NAME\\NAME.1");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].substr(0, 6).find('A'), std::string::npos)
      << "ATTRIB -a cleared the archive bit: " << listing[0];
}

TEST(CommandInterpreter, CopyToAFullFloppyLeavesNoHalfWrittenTarget) {
  hvtest::Machine m;
  m.write_file("C:\\BIG1.BIN", pattern_bytes(1000000, 1));
  m.write_file("C:\\BIG2.BIN", pattern_bytes(1000000, 2));
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "copy big1.bin a:", "copy big2.bin a:\\", "copy big?.bin a:"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_EQ(m.read_file("A:\\BIG1.BIN"), pattern_bytes(1000000, 1));
  EXPECT_FALSE(m.exists("A:\\BIG2.BIN"));
  EXPECT_GE(lines_with(lines, "Insufficient disk space").size(), 2u);
  EXPECT_EQ(lines_with(lines, "        0 file(s) copied").size(), 1u);
  EXPECT_EQ(lines_with(lines, "        1 file(s) copied").size(), 2u)
      << "big1.bin again, then big2.bin did not fit";
}

TEST(CommandInterpreter, CopyFilesToDirectoryDriveAndNewName) {
  hvtest::Machine m;
  m.make_dir("C:\\SRC");
  m.make_dir("C:\\DST");
  m.write_file("C:\\SRC\\A.TXT", "alpha");
  m.write_file("C:\\SRC\\B.TXT", "beta");
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "copy \\src\\*.txt \\dst", "copy \\src\\a.txt \\dst\\c.txt",
                      "copy \\src\\b.txt a:", "copy \\src\\*.txt \\src\\*.bak",
                      "copy \\src\\nothere.txt a:", "copy \\src\\a.txt \\src\\a.txt"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_EQ(m.read_file("C:\\DST\\A.TXT"), "alpha");
  EXPECT_EQ(m.read_file("C:\\DST\\B.TXT"), "beta");
  EXPECT_EQ(m.read_file("C:\\DST\\C.TXT"), "alpha");
  EXPECT_EQ(m.read_file("A:\\B.TXT"), "beta");
  EXPECT_EQ(m.read_file("C:\\SRC\\A.BAK"), "alpha");
  EXPECT_TRUE(has_line(lines, "        2 file(s) copied"));
  EXPECT_TRUE(has_line(lines, "File not found - \\src\\nothere.txt"));
  EXPECT_TRUE(has_line(lines, "File cannot be copied onto itself"));
}

TEST(CommandInterpreter, BatchParametersConditionsAndJumps) {
  hvtest::Machine m;
  m.write_file("C:\\SUB.BAT", batch({"@echo in sub %1"}));
  m.write_file("C:\\T.BAT", batch({
                                "@echo off",
                                "echo zero=%0 one=%1 two=%2",
                                "shift",
                                "echo after shift one=%1",
                                "if \"%1\"==\"b\" echo equal",
                                "if not \"%1\"==\"b\" echo not equal",
                                "if exist \\sub.bat echo sub exists",
                                "if not exist \\none.txt echo none missing",
                                "find \"zzz\" \\sub.bat > nul",
                                "if errorlevel 1 echo find found nothing",
                                "if not errorlevel 1 echo wrong",
                                "call sub x",
                                "goto skip",
                                "echo skipped",
                                ":skip",
                                "set greeting=hi there",
                                "echo %greeting%!",
                                "echo.",
                                "echo 100%% sure",
                                "for %%f in (\\sub.bat nothing) do echo item %%f",
                            }));
  auto lines = lines_of(m.run("t a b"));
  for (const char* want : {"zero=t one=a two=b", "after shift one=b", "equal", "sub exists",
                           "none missing", "find found nothing", "in sub x", "hi there!",
                           "100% sure", "item \\sub.bat", "item nothing"})
    EXPECT_TRUE(has_line(lines, want)) << want;
  for (const char* not_want : {"not equal", "wrong", "skipped"})
    EXPECT_FALSE(has_line(lines, not_want)) << not_want;
}

TEST(CommandInterpreter, EchoOnShowsEachBatchLineAfterThePrompt) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT", batch({"echo hello", "@echo quiet"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_TRUE(has_line(lines, "C:\\>echo hello"));
  EXPECT_TRUE(has_line(lines, "hello"));
  EXPECT_TRUE(has_line(lines, "quiet"));
  EXPECT_FALSE(has_line(lines, "C:\\>echo quiet"));
}

TEST(CommandInterpreter, RedirectionsOutAppendAndIn) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "echo first> out.txt", "echo second >>out.txt",
                      "find \"sec\" < out.txt > found.txt", "echo ok >> c:\\nodir\\x.txt",
                      "type out.txt | find \"fir\" | find /v \"zzz\" > piped.txt"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_EQ(m.read_file("C:\\OUT.TXT"), "first\r\nsecond\r\n");
  EXPECT_EQ(m.read_file("C:\\FOUND.TXT"), "second\r\n");
  EXPECT_TRUE(has_line(lines, "Path not found"));
  EXPECT_EQ(m.read_file("C:\\PIPED.TXT"), "first\r\n");
  EXPECT_FALSE(m.exists("C:\\%PIPE0.$$$")) << "a pipe leaves no file behind";
}

TEST(CommandInterpreter, BadCommandAndExitCodes) {
  hvtest::Machine m;
  // No program, or a device's name (which no program file can bear): a failure that
  // hvdos /C hands on to the host.
  for (const char* line : {"nosuchprogram", "CON", "NUL.EXE", "C:\\DOS\\PRN.COM", "con.bat"}) {
    auto bad = m.run(line);
    EXPECT_TRUE(has_line(lines_of(bad), "Bad command or file name")) << line << "\n" << bad.screen;
    EXPECT_EQ(bad.exit_code, 1) << line;
  }
  m.write_file("C:\\X.TXT", "some text\r\n");
  EXPECT_EQ(m.run("find \"some\" x.txt").exit_code, 0);
  EXPECT_EQ(m.run("find \"none\" x.txt").exit_code, 1);
  EXPECT_EQ(m.run("find \"none\" missing.txt").exit_code, 2);
}

TEST(CommandInterpreter, FilesAndDirectoriesCommands) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "md \\work", "cd \\work", "echo text> a.txt", "ren a.txt b.txt",
                      "type b.txt", "copy b.txt c.txt > nul", "del b.txt", "cd \\", "rd \\work",
                      "del \\work\\*.txt < \\yes.txt", "rd \\work", "md \\work\\deep\\er"}));
  m.write_file("C:\\YES.TXT", "y");
  auto lines = lines_of(m.run("t", "y"));
  EXPECT_TRUE(has_line(lines, "text"));
  EXPECT_FALSE(m.exists("C:\\WORK"));
  EXPECT_TRUE(has_line(lines, "Invalid path, not directory,"));
  EXPECT_TRUE(has_line(lines, "Unable to create directory"));
}

// MD, CD and a file at DOS's path limit: a directory of 64 characters after the drive
// is made and made current and holds the longest 8.3 name; one of 65 is not made, and
// one the host made is no current directory and holds no file for DOS.
TEST(CommandInterpreter, DirectoriesAtThePathLimit) {
  const std::string at58 = "\\APP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
  struct Case {
    std::vector<std::string> lines;
    std::string says;  // the line they show, "" for none
  };
  const Case cases[] = {
      {{"md " + at58 + "\\G64AT"}, ""},
      {{"echo x> " + at58 + "\\G64AT\\FILENAME.TXT"}, ""},
      {{"cd " + at58 + "\\G64AT", "cd"}, "C:" + at58 + "\\G64AT"},
      {{"md " + at58 + "\\G65ABC"}, "Unable to create directory"},
      {{"cd " + at58 + "\\HOSTMADE"}, "Invalid directory"},
      {{"echo x> " + at58 + "\\HOSTMADE\\F"}, "Path not found"},
  };
  hvtest::Machine m;
  m.make_dir("C:" + at58 + "\\HOSTMADE");  // 67 characters: the host can
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    std::vector<std::string> lines = {"@echo off"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("echo done");
    m.write_file("C:\\T.BAT", batch(lines));
    auto shown = lines_of(m.run("t"));
    auto done = std::find(shown.begin(), shown.end(), "done");
    ASSERT_NE(done, shown.end());
    std::vector<std::string> said;
    for (auto it = shown.begin(); it != done; ++it)
      if (!it->empty()) said.push_back(*it);
    EXPECT_EQ(said, c.says.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.says});
  }
  EXPECT_EQ(m.read_file("C:" + at58 + "\\G64AT\\FILENAME.TXT"), "x\r\n");
  EXPECT_FALSE(m.exists("C:" + at58 + "\\G65ABC"));
}

TEST(CommandInterpreter, PauseWaitsForAKeyAndCtrlCEndsTheBatch) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "echo one", "pause", "echo two", "pause", "echo three"}));
  auto lines = lines_of(m.run("t", std::string("x") + "\x03"));
  EXPECT_TRUE(has_line(lines, "one"));
  EXPECT_TRUE(has_line(lines, "two"));
  EXPECT_FALSE(has_line(lines, "three"));
  EXPECT_EQ(lines_with(lines, "Press any key to continue . . .").size(), 2u);
}

TEST(CommandInterpreter, PromptRunsAutoexecAndEditsLines) {
  hvtest::Machine m;
  m.write_file("C:\\AUTOEXEC.BAT",
               batch({"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\HV", "echo autoexec ran"}));
  // Backspace, Esc and the previous line with up-arrow; hvdos's standard output is
  // no terminal here, so DOS standard output (the prompt and the echo) lands there.
  std::string keys = std::string("cd\\hx\x08v\r") + "garbage\x1b" + "cd\r" + "\x1b[A\r" + "exit\r";
  auto r = m.hvdos({}, keys);
  std::vector<std::string> lines;
  std::string text = r.stdout_bytes;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_TRUE(has_line(lines, "autoexec ran"));
  EXPECT_TRUE(has_line(lines, "C:\\>cd\\hx\b \bv"));
  EXPECT_TRUE(has_line(lines, "C:\\HV>garbage\b \b\b \b\b \b\b \b\b \b\b \b\b \bcd"));
  EXPECT_EQ(lines_with(lines, "C:\\HV>cd").size(), 1u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "C:\\HV"), 2)
      << "CD typed, then brought back with up-arrow";
  EXPECT_TRUE(has_line(lines, "C:\\HV>exit"));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(CommandInterpreter, BackspaceRubsOutALongLineBackAcrossTheScreenEdge) {
  hvtest::Machine m;
  // 76 characters fill the prompt's row, 4 more wrap onto the next; 6 backspaces
  // leave 74 on the first row and nothing on the second.
  std::string typed = "echo " + std::string(75, 'x');
  std::string keys = typed + std::string(6, '\x08') + "\r" + "exit\r";
  auto r = m.run_program(hvtest::hvdos_path(), {}, keys, {"HVDOS_STDOUT=screen"});
  auto lines = lines_of(r);
  EXPECT_TRUE(has_line(lines, "C:\\>" + typed.substr(0, 74)))
      << hvtest::final_screen(r.screen).picture();
  EXPECT_TRUE(has_line(lines, std::string(69, 'x')))
      << "ECHO's output on the row the wrap had used";
  EXPECT_EQ(r.exit_code, 0);
}

TEST(CommandInterpreter, SetAndPathChangeTheEnvironmentOfChildren) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "set NAME=GAME", "path c:\\dos", "path", "command /c set"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_GE(lines_with(lines, "PATH=C:\\DOS").size(), 2u);
  EXPECT_TRUE(has_line(lines, "NAME=GAME"));
}

}  // namespace

// At the prompt, the editor's keys as a user types them: Up brings back the session's
// earlier lines, Left moves into the line and a character goes in there.
TEST(CommandInterpreter, PromptEditsWithHistoryAndCursorKeys) {
  hvtest::Machine machine;
  const std::string up = "\x1b[A", left = "\x1b[D";
  auto r = machine.run_program(
      hvtest::hvdos_path(), {},
      "ECHO one\rECHO two\r" + up + up + "\rECHO abc" + left + left + "X\rexit\r",
      {"HVDOS_STDOUT=screen"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  auto lines = hvtest::appeared_lines(r.screen);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("one")), 2) << r.screen;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("two")), 1) << r.screen;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "C:\\>ECHO aXbc"), lines.end()) << r.screen;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "aXbc"), lines.end()) << r.screen;
}
