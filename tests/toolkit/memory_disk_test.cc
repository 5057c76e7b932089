// The tests' one in-memory disk answers as DOS does: the paths it makes of what a
// program types, and the error of each operation that DOS refuses.
#include "tests/toolkit/memory_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace hvtest {
namespace {

// The typed paths are resolved from C:\HV and need not exist, since resolve works on names only.
// The last three are refused for climbing above the root, for a character DOS does not allow and
// for a drive that is not there.
TEST(MemoryDisk, ResolvesPathsAsDos) {
  const struct {
    const char* typed;
    std::optional<std::string> full;
  } cases[] = {
      {"game.bat", "C:\\HV\\GAME.BAT"},
      {"\\game\\game.bat", "C:\\GAME\\GAME.BAT"},
      {"a:\\long\\verylongname.text", "A:\\LONG\\VERYLONG.TEX"},
      {"a:name", "A:\\NAME"},
      {"..\\dos\\.\\x", "C:\\DOS\\X"},
      {"c:/hv/", "C:\\HV"},
      {"\\", "C:\\"},
      {"*.zip", "C:\\HV\\*.ZIP"},
      {"\\..", std::nullopt},
      {"bad|name", std::nullopt},
      {"x:\\name", std::nullopt},
  };
  MemoryDisk disk;
  disk.add_directories("C:\\HV");
  // Asserted because the relative cases mean nothing from another directory; the lower-case name
  // also shows that case does not matter.
  ASSERT_EQ(disk.change_directory("\\hv"), dos::Error::none);
  for (const auto& c : cases) EXPECT_EQ(disk.resolve(c.typed), c.full) << c.typed;
}

// Each case runs one operation that must fail with the given error, and then checks that the two
// files set up for it still hold their bytes.
TEST(MemoryDisk, RefusesWhatDosRefuses) {
  using Op = std::function<dos::Error(MemoryDisk&)>;
  // open and create return a Result while remove and rename return a bare Error; this brings the
  // first kind down to the second, so that one table holds both.
  auto error_of = [](auto result) { return result.error(); };
  const struct {
    const char* label;
    Op op;
    dos::Error error;
  } cases[] = {
      {"open a missing file",
       [&](MemoryDisk& d) { return error_of(d.open("\\NONE", MemoryDisk::Access::read)); },
       dos::Error::file_not_found},
      {"open in a missing directory",
       [&](MemoryDisk& d) { return error_of(d.open("\\NODIR\\X", MemoryDisk::Access::read)); },
       dos::Error::path_not_found},
      {"create in a missing directory",
       [&](MemoryDisk& d) { return error_of(d.create("\\NODIR\\X")); }, dos::Error::path_not_found},
      {"write a read-only file",
       [&](MemoryDisk& d) { return error_of(d.open("\\RO.TXT", MemoryDisk::Access::write)); },
       dos::Error::access_denied},
      {"empty a read-only file", [&](MemoryDisk& d) { return error_of(d.create("\\RO.TXT")); },
       dos::Error::access_denied},
      {"create over a directory", [&](MemoryDisk& d) { return error_of(d.create("\\DIR")); },
       dos::Error::access_denied},
      {"create anew a file that is there",
       [&](MemoryDisk& d) { return error_of(d.create_new("\\DIR\\A.TXT")); },
       dos::Error::file_exists},
      {"delete a read-only file", [](MemoryDisk& d) { return d.remove("\\RO.TXT"); },
       dos::Error::access_denied},
      {"delete a missing file", [](MemoryDisk& d) { return d.remove("\\DIR\\NONE"); },
       dos::Error::file_not_found},
      {"rename to another drive",
       [](MemoryDisk& d) { return d.rename("\\DIR\\A.TXT", "A:\\A.TXT"); },
       dos::Error::not_same_device},
      {"rename onto a file", [](MemoryDisk& d) { return d.rename("\\DIR\\A.TXT", "\\RO.TXT"); },
       dos::Error::access_denied},
      {"make a directory that is there", [](MemoryDisk& d) { return d.make_directory("\\DIR"); },
       dos::Error::access_denied},
      {"remove a directory that holds a file",
       [](MemoryDisk& d) { return d.remove_directory("\\DIR"); }, dos::Error::access_denied},
      {"remove the current directory",
       [](MemoryDisk& d) {
         // EMPTY holds nothing, so the check for contents passes and the refusal can only come
         // from its being current.
         d.change_directory("\\EMPTY");
         return d.remove_directory("\\EMPTY");
       },
       dos::Error::current_directory},
      {"a drive without its disk",
       [&](MemoryDisk& d) {
         // The drive keeps its capacity and so still resolves; only its readiness is taken away.
         d.no_disk.insert('A');
         return error_of(d.create("A:\\X"));
       },
       dos::Error::not_ready},
  };
  for (const auto& c : cases) {
    // A new disk for each case, since some operations change its state before they fail, such as
    // the current directory or no_disk.
    MemoryDisk disk;
    disk.add_file("C:\\DIR\\A.TXT", "a");
    disk.add_file("C:\\RO.TXT", "ro", dos::attr::read_only);
    disk.add_directories("C:\\EMPTY");
    EXPECT_EQ(c.op(disk), c.error) << c.label;
    EXPECT_EQ(disk.content("C:\\RO.TXT"), "ro") << c.label;
    EXPECT_EQ(disk.content("C:\\DIR\\A.TXT"), "a") << c.label;
  }
}

// The drive holds 10 bytes and OLD takes 4, so of the ten letters written to NEW only the first 6
// are stored. The device then takes all ten bytes of its text although nothing is free.
TEST(MemoryDisk, WritesWhatFitsAndDevicesTakeEverything) {
  MemoryDisk disk;
  disk.capacity['A'] = 10;
  disk.add_file("A:\\OLD", "1234");
  const dos::Result<int> h = disk.create("A:\\NEW");
  ASSERT_TRUE(h.ok());
  // 99 cannot be a count here, so an error would not pass for a short write.
  EXPECT_EQ(disk.write(*h, "abcdefghij").value_or(99), 6u);
  EXPECT_EQ(disk.free_bytes('A'), 0);
  EXPECT_EQ(disk.close(*h), dos::Error::none);
  EXPECT_EQ(disk.content("A:\\NEW"), "abcdef");

  // NUL is a device even with a folder and an extension, so this opens without a file of that name
  // being there.
  const dos::Result<int> nul = disk.open("A:\\nul.txt", MemoryDisk::Access::write);
  ASSERT_TRUE(nul.ok());
  EXPECT_EQ(disk.write(*nul, "everything").value_or(0), 10u);
  EXPECT_EQ(disk.close(*nul), dos::Error::none);
  // Writing to the device must leave no file behind.
  EXPECT_FALSE(disk.has("A:\\NUL.TXT"));
  EXPECT_EQ(disk.open_handles(), 0u);
}

TEST(MemoryDisk, FindsFilesByWildcardInNameOrder) {
  MemoryDisk disk;
  // Added before GAME.1, so that the result shows name order and not the order of adding.
  disk.add_file("C:\\SET\\GAME.2", "22");
  disk.add_file("C:\\SET\\GAME.1", "1");
  disk.add_file("C:\\SET\\GAME.ZIP", "z");
  disk.add_file("C:\\SET\\HIDDEN.1", "h", dos::attr::hidden);
  disk.add_file("C:\\SET\\SUB\\GAME.3", "3");
  std::string found;
  for (const auto& e : disk.find("c:\\set\\*.?"))
    found += e.name + ":" + std::to_string(e.size) + " ";
  EXPECT_EQ(found, "GAME.1:1 GAME.2:2 ");
}

}  // namespace
}  // namespace hvtest
