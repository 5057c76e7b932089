// Files and folders carried between the host and the drives (hvdos import and export).
#include "host_transfer.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "dos.h"
#include "fresh_machine_test.h"
#include "temp_folder.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// What a host tree holds, file by file: bytes, write bit, DOS attributes, time.
struct HostFile {
  std::string bytes;
  bool writable = true;
  std::string dos_attributes;  // user.DOSATTRIB, "" when none
  int64_t mtime = 0;
  bool operator==(const HostFile&) const = default;
};
std::map<std::string, HostFile> tree_of(const fs::path& root) {
  std::map<std::string, HostFile> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().rfind(".hvdos-", 0) == 0) continue;
    HostFile f;
    struct ::stat st;
    ::stat(e.path().c_str(), &st);
    if (e.is_regular_file()) f.bytes = read_host_file(e.path());
    f.writable = (st.st_mode & S_IWUSR) != 0;
    char bits[16] = {};
    ssize_t n = ::getxattr(e.path().c_str(), "user.DOSATTRIB", bits, sizeof bits - 1);
    if (n > 0) f.dos_attributes.assign(bits, static_cast<size_t>(n));
    f.mtime = e.is_regular_file() ? int64_t{st.st_mtim.tv_sec} : 0;
    out[fs::relative(e.path(), root).string()] = f;
  }
  return out;
}

class HostTransferTest : public FreshMachineTest {
 protected:
  fs::path src = tmp.path() / "app";
  void SetUp() override {
    FreshMachineTest::SetUp();
    write_host_file(src / "Read Me First.txt", "long name\r\n");
    write_host_file(src / "aux.c", "a device's name\n");
    write_host_file(src / "GAME.EXE", std::string("\x00\x01\xFF binary", 10));
    write_host_file(src / "Sub Folder" / "deep.dat", std::string(5000, 'd'));
    write_host_file(src / "SETUP.INI", "kept hidden");
    ASSERT_EQ(::setxattr((src / "SETUP.INI").c_str(), "user.DOSATTRIB", "0x26", 4, 0), 0);
    fs::permissions(src / "GAME.EXE",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
};

TEST_F(HostTransferTest, ARoundTripKeepsNamesBytesAndAttributes) {
  auto in = import_from_host(src, "C:\\");
  ASSERT_TRUE(in) << in.error();
  EXPECT_EQ(in->files, 5u);
  EXPECT_EQ(in->folders, 2u);
  EXPECT_TRUE(in->skipped.empty());
  // DOS sees the copies under their aliases, with their attributes.
  EXPECT_EQ(find_all("C:\\APP\\*.*", attr::hidden | attr::system | attr::directory).size(), 5u);
  const struct {
    const char* path;
    uint8_t attributes;
  } seen[] = {{"C:\\APP\\README~1.TXT", attr::archive},
              {"C:\\APP\\AUX~1.C", attr::archive},
              {"C:\\APP\\GAME.EXE", attr::archive | attr::read_only},
              {"C:\\APP\\SETUP.INI", attr::archive | attr::hidden | attr::system},
              {"C:\\APP\\SUBFOL~1\\DEEP.DAT", attr::archive}};
  for (const auto& s : seen)
    EXPECT_EQ(get_attributes(s.path).value_or(0xFF), s.attributes) << s.path;

  fs::path back = tmp.path() / "back";
  fs::create_directories(back);
  auto out = export_to_host("C:\\APP", back);
  ASSERT_TRUE(out) << out.error();
  auto want = tree_of(src);
  for (auto& [name, f] : want)
    if (!fs::is_directory(src / name) && f.dos_attributes.empty()) f.dos_attributes = "0x20";
  EXPECT_EQ(tree_of(back / "app"), want);
}

TEST_F(HostTransferTest, ACopyThatCannotBeMadeChangesNothing) {
  write_host_file(src / "big.dat", std::string(1500000, 'b'));  // more than a floppy holds
  auto full = import_from_host(src, "A:\\");
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().find("not enough room on A:"), std::string::npos) << full.error();
  EXPECT_EQ(find_all("A:\\*.*", attr::directory), std::vector<std::string>{});
  for (const char* bad : {"C:\\NUL", "C:\\NOSUCH\\APP", "D:\\"})
    EXPECT_FALSE(import_from_host(src, bad)) << bad;
  EXPECT_FALSE(export_to_host("C:\\NOSUCH", tmp.path() / "x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "x"));
  // A read-only file on the drive stays as it is; the rest comes in.
  ASSERT_TRUE(import_from_host(src / "GAME.EXE", "C:\\"));
  write_host_file(tmp.path() / "GAME.EXE", "another");
  auto again = import_from_host(tmp.path() / "GAME.EXE", "C:\\");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->skipped.size(), 1u);
  EXPECT_EQ(read_host_file(m / "C" / "GAME.EXE"), std::string("\x00\x01\xFF binary", 10));
}

}  // namespace
}  // namespace dos
