// The fake archivers do to the disk what the real ones do to the files they name.
#include "tests/toolkit/fake_archivers.h"

#include <gtest/gtest.h>

namespace hvtest {
namespace {

// The cases cover a bare zipfile name, which lands in the current directory with .ZIP added, the
// same zip without "m", and a -bc: word between zipfile and pattern, which pkzip passes over
// because it reads the folder from the last word.
TEST(FakeArchivers, MoveStoresTheFolderAndTakesItsFilesAway) {
  const struct {
    const char* arguments;
    const char* zipfile;
    bool taken;
  } cases[] = {
      {" -uexmrP GAME \\GAME\\*.*", "C:\\HV\\GAME.ZIP", true},
      {" -uexrP GAME \\GAME\\*.*", "C:\\HV\\GAME.ZIP", false},
      {" -uexmrP A:\\GAME.ZIP -bc: \\GAME\\*.*", "A:\\GAME.ZIP", true},
  };
  for (const auto& c : cases) {
    MemoryDisk disk;
    disk.add_directories("C:\\HV");
    disk.change_directory("C:\\HV");
    disk.add_file("C:\\GAME\\GAME.BAT", "b");
    disk.add_file("C:\\GAME\\SUB\\LEVEL.DAT", "l");
    // Shares the prefix C:\GAME but not the folder, so it must be neither stored nor taken.
    disk.add_file("C:\\GAMES\\OTHER", "o");
    EXPECT_EQ(FakeArchivers{}.pkzip(disk, c.arguments, ""), 0) << c.arguments;
    EXPECT_EQ(disk.content(c.zipfile), "zip+GAME.BAT+SUB\\LEVEL.DAT") << c.arguments;
    EXPECT_EQ(disk.has("C:\\GAME\\GAME.BAT"), !c.taken) << c.arguments;
    EXPECT_TRUE(disk.has("C:\\GAMES\\OTHER")) << c.arguments;
  }
}

TEST(FakeArchivers, UnzipBringsBackTheFolderOfItsPatternFromReadableZipfiles) {
  FakeArchivers zip;
  zip.stored = {{"GAME\\GAME.BAT", "b"}, {"OTHER\\X", "x"}};
  zip.readable = {"good"};
  // Nonzero, so that a restoring run (3) can be told from a -t run, which returns 0 before this
  // word is used.
  zip.unzip_word = 3;
  const struct {
    const char* zipfile_bytes;  // nullptr: none there
    const char* arguments;
    uint16_t word;
    bool restored;
  } cases[] = {
      {"good", " -d C:\\GAME.ZIP c:\\ GAME\\*.*", 3, true},
      {"good", " -t C:\\GAME.ZIP", 0, false},
      {"bad", " -d C:\\GAME.ZIP c:\\ GAME\\*.*", 1, false},
      {nullptr, " -d C:\\GAME.ZIP c:\\ GAME\\*.*", 2, false},
  };
  for (const auto& c : cases) {
    MemoryDisk disk;
    // With no file there pkunzip gives 2; "bad" is not among the readable bytes and gives 1.
    if (c.zipfile_bytes) disk.add_file("C:\\GAME.ZIP", c.zipfile_bytes);
    EXPECT_EQ(zip.pkunzip(disk, c.arguments), c.word) << c.arguments;
    EXPECT_EQ(disk.has("C:\\GAME\\GAME.BAT"), c.restored) << c.arguments;
    EXPECT_FALSE(disk.has("C:\\OTHER\\X")) << c.arguments;
  }
}

TEST(FakeArchivers, ListingNamesTheStoredEntries) {
  MemoryDisk disk;
  FakeArchivers zip;
  zip.stored = {{"GAME\\GAME.BAT", "b"}};
  zip.zip_word = 1;  // a failing zip still lists
  // No zipfile GAME is on the disk: the listing is made from `stored` alone.
  EXPECT_EQ(zip.pkzip(disk, " -vbs GAME", "C:\\#"), 0);
  EXPECT_EQ(disk.content("C:\\#"), pkzip_listing({"GAME\\GAME.BAT"}));
  // The listing shows the entry with a forward slash, though `stored` holds a backslash.
  EXPECT_NE(disk.content("C:\\#").find("  GAME/GAME.BAT\r\n"), std::string::npos);
}

}  // namespace
}  // namespace hvtest
