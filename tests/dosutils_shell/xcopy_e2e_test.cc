// XCOPY, ATTRIB and the floppy flows through hvdos on a fresh machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dosutils_shell/e2e_helpers.h"

namespace {

using namespace dosutils_test;
namespace fs = std::filesystem;

constexpr size_t splitfile = 327680;

std::vector<std::string> files_of_disk(const hvtest::Machine& m, const std::string& disk) {
  std::vector<std::string> names;
  fs::path dir = m.folder() / "A" / disk;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name[0] != '.') names.push_back(name);  // the drive's own bookkeeping
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Xcopy, GathersADisksSplitFilesIntoAnExistingDirectory) {
  hvtest::Machine m;
  for (int i = 1; i <= 4; ++i)
    m.write_file("A:\\NAME." + std::to_string(i), pattern_bytes(splitfile, i));
  m.write_file("A:\\NAME.ZIP", "not matched");
  m.make_dir("C:\\NAME");
  auto r = m.run("xcopy A:\\NAME.?? \\NAME");
  auto lines = lines_of(r);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(has_line(lines, "Reading source file(s)..."));
  EXPECT_TRUE(has_line(lines, "A:\\NAME.1"));
  EXPECT_TRUE(has_line(lines, "        4 File(s) copied"));
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(m.read_file("C:\\NAME\\NAME." + std::to_string(i)), pattern_bytes(splitfile, i)) << i;
  EXPECT_FALSE(m.exists("C:\\NAME\\NAME.ZIP"));
}

TEST(Xcopy, ExitCodes) {
  hvtest::Machine m;
  m.write_file("C:\\A.TXT", "a");
  EXPECT_EQ(m.run("xcopy c:\\none.* a:\\").exit_code, 1);
  EXPECT_EQ(m.run("xcopy c:\\a.txt q:\\").exit_code, 4);
  EXPECT_EQ(m.run("xcopy c:\\nodir\\a.txt a:\\").exit_code, 4);
  EXPECT_EQ(m.run("xcopy").exit_code, 4);
  EXPECT_EQ(m.run("xcopy c:\\a.txt a:\\").exit_code, 0);
  EXPECT_EQ(m.read_file("A:\\A.TXT"), "a");
}

// The split-and-move flow: the same XCOPY /M, run again on each new disk, goes on
// where the last disk ended.
TEST(Xcopy, MoveArchiveFillsOneFloppyAfterTheOther) {
  hvtest::Machine m;
  m.make_dir("C:\\HV");
  for (int i = 1; i <= 9; ++i)
    m.write_file("C:\\HV\\NAME." + std::to_string(i), pattern_bytes(splitfile, i));
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "cd\\hv", "attrib +a NAME.*", ":again", "xcopy NAME.?? A:\\ /m",
                      "if not errorlevel 4 goto done", "echo Insert next disk", "pause",
                      "goto again", ":done", "echo all copied", "attrib NAME.??"}));
  std::string keys = hvtest::keys::next_disk_a + "x" + hvtest::keys::next_disk_a + "x";
  auto lines = lines_of(m.run("t", keys));
  EXPECT_EQ(lines_with(lines, "Insufficient disk space").size(), 2u);
  EXPECT_EQ(lines_with(lines, "Insert next disk").size(), 2u);
  EXPECT_TRUE(has_line(lines, "all copied"));
  EXPECT_EQ(files_of_disk(m, "DISK1"),
            (std::vector<std::string>{"NAME.1", "NAME.2", "NAME.3", "NAME.4"}));
  EXPECT_EQ(files_of_disk(m, "DISK2"),
            (std::vector<std::string>{"NAME.5", "NAME.6", "NAME.7", "NAME.8"}));
  EXPECT_EQ(files_of_disk(m, "DISK3"), (std::vector<std::string>{"NAME.9"}));
  EXPECT_EQ(m.read_file("C:\\HV\\NAME.5"), pattern_bytes(splitfile, 5));
  EXPECT_EQ(fs::file_size(m.folder() / "A" / "DISK2" / "NAME.8"), splitfile);
  // Every file was copied, so none keeps its archive bit.
  auto listing = lines_with(lines, "C:\\HV\\NAME.");
  ASSERT_EQ(listing.size(), 9u);
  for (const auto& l : listing) EXPECT_NE(l[0], 'A') << l;
}

TEST(Xcopy, AFileThatDoesNotFitKeepsItsArchiveBitAndLeavesNothingBehind) {
  hvtest::Machine m;
  m.make_dir("C:\\HV");
  for (int i = 1; i <= 5; ++i)
    m.write_file("C:\\HV\\NAME." + std::to_string(i), pattern_bytes(splitfile, i));
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "cd\\hv", "attrib +a NAME.*", "xcopy NAME.?? A:\\ /m",
                      "if errorlevel 4 echo disk full", "attrib NAME.??"}));
  auto lines = lines_of(m.run("t"));
  EXPECT_TRUE(has_line(lines, "disk full"));
  EXPECT_FALSE(m.exists("A:\\NAME.5"));
  auto marked = lines_with(lines, "C:\\HV\\NAME.5");
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0][0], 'A') << marked[0];
  auto copied = lines_with(lines, "C:\\HV\\NAME.4");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0][0], ' ') << copied[0];
}

TEST(Xcopy, SubdirectoriesAndTheFileOrDirectoryQuestion) {
  hvtest::Machine m;
  m.make_dir("C:\\SRC\\SUB");
  m.write_file("C:\\SRC\\A.TXT", "a");
  m.write_file("C:\\SRC\\SUB\\B.TXT", "b");
  auto r = m.run("xcopy \\src \\copy /s", "d");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(lines_with(lines_of(r), "(F = file, D = directory)?").size() == 1);
  EXPECT_EQ(m.read_file("C:\\COPY\\A.TXT"), "a");
  EXPECT_EQ(m.read_file("C:\\COPY\\SUB\\B.TXT"), "b");

  auto cyclic = m.run("xcopy \\src \\src\\sub\\copy\\ /s");
  EXPECT_EQ(cyclic.exit_code, 4);
  EXPECT_TRUE(has_line(lines_of(cyclic), "Cannot perform a cyclic copy"));
  EXPECT_FALSE(m.exists("C:\\SRC\\SUB\\COPY"));

  auto f = m.run("xcopy \\src\\a.txt \\single.txt", "f");
  EXPECT_EQ(f.exit_code, 0);
  EXPECT_EQ(m.read_file("C:\\SINGLE.TXT"), "a");
}

// A host link to a directory of the drive shows its files a second time, and a link
// to the tree it is in, again and again: XCOPY /S and ATTRIB /S go through each
// directory where it lies and name the link.
TEST(Xcopy, WalksDownTheTreeButNotThroughAHostLinkToADirectory) {
  hvtest::Machine m;
  m.make_dir("C:\\SRC\\SUB");
  m.make_dir("C:\\OTHER");
  m.write_file("C:\\SRC\\A.TXT", "a");
  m.write_file("C:\\SRC\\SUB\\B.TXT", "b");
  m.write_file("C:\\OTHER\\O.TXT", "o");
  fs::create_directory_symlink(m.host("C:\\SRC"), m.host("C:\\SRC") / "loop");
  fs::create_directory_symlink(m.host("C:\\OTHER"), m.host("C:\\SRC\\SUB") / "other");

  auto r = m.run("xcopy \\src \\copy\\ /s");
  auto lines = lines_of(r);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_TRUE(has_line(lines, "        2 File(s) copied")) << r.stdout_bytes;
  EXPECT_TRUE(has_line(lines, "\\src\\LOOP\\ not copied: a host link to a directory, not followed"))
      << r.stdout_bytes;
  EXPECT_TRUE(
      has_line(lines, "\\src\\SUB\\OTHER\\ not copied: a host link to a directory, not followed"))
      << r.stdout_bytes;
  EXPECT_EQ(m.read_file("C:\\COPY\\A.TXT"), "a");
  EXPECT_EQ(m.read_file("C:\\COPY\\SUB\\B.TXT"), "b");
  EXPECT_FALSE(m.exists("C:\\COPY\\LOOP"));
  EXPECT_FALSE(m.exists("C:\\COPY\\SUB\\OTHER"));

  auto a = m.run("attrib +r \\src\\*.txt /s");
  auto attrib_lines = lines_of(a);
  EXPECT_TRUE(has_line(attrib_lines, "\\src\\LOOP\\ not followed: a host link to a directory"))
      << a.stdout_bytes;
  EXPECT_TRUE(lines_with(attrib_lines, "LOOP\\A.TXT").empty()) << a.stdout_bytes;
  EXPECT_TRUE(lines_with(attrib_lines, "O.TXT").empty()) << a.stdout_bytes;
  auto listed = m.run("attrib \\src\\*.txt /s");
  EXPECT_EQ(lines_with(lines_of(listed), "A.TXT").size(), 1u) << listed.stdout_bytes;
  EXPECT_EQ(lines_with(lines_of(listed), "B.TXT").size(), 1u) << listed.stdout_bytes;
  EXPECT_EQ(lines_with(lines_of(listed), "A.TXT")[0].substr(0, 6), "     R") << listed.stdout_bytes;
}

TEST(Xcopy, CtrlCAtItsQuestionEndsWithExitCodeTwo) {
  hvtest::Machine m;
  m.write_file("C:\\A.TXT", "a");
  m.write_file("C:\\B.TXT", "b");
  auto r = m.run("xcopy c:\\?.txt a:\\ /p", std::string("y") + "\x03");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(m.read_file("A:\\A.TXT"), "a");
  EXPECT_FALSE(m.exists("A:\\B.TXT"));
}

TEST(Attrib, ListsAndChangesAttributes) {
  hvtest::Machine m;
  m.write_file("C:\\T.BAT",
               batch({"@echo off", "echo x> f.txt", "attrib +r +h f.txt", "attrib f.txt",
                      "attrib -r -h -a f.txt", "attrib f.txt", "attrib nothing.*"}));
  auto lines = lines_of(m.run("t"));
  auto listed = lines_with(lines, "C:\\F.TXT");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].substr(0, 6), "A   HR");
  EXPECT_EQ(listed[1].substr(0, 6), "      ");
  EXPECT_TRUE(has_line(lines, "File not found - nothing.*"));
}

}  // namespace
