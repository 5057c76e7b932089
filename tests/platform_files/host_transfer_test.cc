// Files and folders carried between the host and the drives (hvdos import and export).
#include "host/host_transfer.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/dos.h"
#include "tests/platform_files/fresh_machine_test.h"
#include "tests/toolkit/toolkit.h"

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
    if (e.is_regular_file()) f.bytes = hvtest::slurp(e.path());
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
    hvtest::spit(src / "Read Me First.txt", "long name\r\n");
    hvtest::spit(src / "aux.c", "a device's name\n");
    hvtest::spit(src / "GAME.EXE", std::string("\x00\x01\xFF binary", 10));
    hvtest::spit(src / "Sub Folder" / "deep.dat", std::string(5000, 'd'));
    hvtest::spit(src / "SETUP.INI", "kept hidden");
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
  hvtest::spit(src / "big.dat", std::string(1500000, 'b'));  // more than a floppy holds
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
  hvtest::spit(tmp.path() / "GAME.EXE", "another");
  auto again = import_from_host(tmp.path() / "GAME.EXE", "C:\\");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->skipped.size(), 1u);
  EXPECT_EQ(hvtest::slurp(m / "C" / "GAME.EXE"), std::string("\x00\x01\xFF binary", 10));
}

// Links in a folder being copied: one that points at a regular file inside comes as
// that file; every other is left out and named (self-links and a link to an ancestor
// would lead a walk round for ever), and the rest of the copy goes on.
TEST_F(HostTransferTest, LinksAreCopiedOnlyAsFilesInsideTheFolder) {
  hvtest::spit(tmp.path() / "secret.txt", "outside");
  const struct {
    const char* name;
    fs::path target;
    const char* reason;  // "" when copied as the file
  } links[] = {
      {"a", ".", "the folder it lies in or one above it"},
      {"b", ".", "the folder it lies in or one above it"},
      {"Sub Folder/up", "../..", "the folder it lies in or one above it"},
      {"to sub", "Sub Folder", "a folder of the copy"},
      {"to tmp", tmp.path(), "the folder it lies in or one above it"},
      {"to machine", m, "a folder outside the copy"},
      {"dangling", "nowhere", "a link to nothing"},
      {"loop", "loop", "round in a circle"},
      {"out.txt", tmp.path() / "secret.txt", "a file outside the copy"},
      {"in.ini", "SETUP.INI", ""},
      {"Sub Folder/deep link.dat", "deep.dat", ""},
  };
  for (const auto& l : links) fs::create_symlink(l.target, src / l.name);

  for (const char* to : {"C:\\", "A:\\"}) {  // the floppy counts the room first
    SCOPED_TRACE(to);
    auto in = import_from_host(src, to);
    ASSERT_TRUE(in) << in.error();
    EXPECT_EQ(in->files, 7u);
    EXPECT_EQ(in->links_skipped, 9u);
    ASSERT_EQ(in->skipped.size(), 9u);
    for (const auto& l : links) {
      if (*l.reason == 0) continue;
      const std::string named = (src / l.name).string() + ": ";
      EXPECT_TRUE(std::any_of(in->skipped.begin(), in->skipped.end(), [&](const std::string& s) {
        return s.rfind(named, 0) == 0 && s.find(l.reason) != std::string::npos;
      })) << l.name;
    }
    const std::string app = std::string(to) + "APP\\";
    EXPECT_EQ(find_all(app + "*.*", attr::hidden | attr::system | attr::directory).size(), 6u);
    auto h = open(app + "IN.INI", Access::read);
    ASSERT_TRUE(h);
    char buf[32] = {};
    EXPECT_EQ(read(*h, buf, sizeof buf).value_or(0), 11u);
    close(*h);
    EXPECT_EQ(std::string(buf), "kept hidden");
    EXPECT_EQ(get_attributes(app + "IN.INI").value_or(0),
              attr::archive | attr::hidden | attr::system);
    EXPECT_TRUE(get_attributes(app + "SUBFOL~1\\DEEPLI~1.DAT"));
    EXPECT_FALSE(get_attributes(app + "A"));
    EXPECT_FALSE(get_attributes(app + "OUT.TXT"));
  }
  EXPECT_EQ(hvtest::slurp(tmp.path() / "secret.txt"), "outside");

  // The same rule on the way out: the drive's copy holds no link, the host's does.
  fs::create_symlink(tmp.path() / "secret.txt", m / "C" / "app" / "LINK.TXT");
  fs::path back = tmp.path() / "back";
  auto out = export_to_host("C:\\APP", back);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->links_skipped, 1u);
  EXPECT_FALSE(fs::exists(back / "LINK.TXT"));
  EXPECT_EQ(hvtest::slurp(back / "in.ini"), "kept hidden");
}

// Nothing on the host is replaced by an export without being asked; what stands in
// the way is named by its kind.
TEST_F(HostTransferTest, AnExportLeavesHostFilesAsTheyAreUnlessAskedToReplace) {
  ASSERT_TRUE(import_from_host(src, "C:\\"));
  fs::path out = tmp.path() / "out";
  fs::create_directories(out / "app" / "Sub Folder");
  hvtest::spit(out / "app" / "SETUP.INI", "mine");
  hvtest::spit(out / "linked.txt", "linked");
  fs::create_symlink(out / "linked.txt", out / "app" / "aux.c");
  fs::create_symlink(out / "app" / "Sub Folder", out / "app" / "Read Me First.txt");

  auto r = export_to_host("C:\\APP", out);
  ASSERT_TRUE(r) << r.error();
  const std::map<std::string, std::string> why = {
      {"SETUP.INI", "a file of that name is there; left as it is"},
      {"aux.c", "a link is there; left as it is"},
      {"Read Me First.txt", "a link is there; left as it is"},
  };
  EXPECT_EQ(r->skipped.size(), why.size());
  for (const auto& [name, reason] : why) {
    const std::string named = (out / "app" / name).string() + ": " + reason;
    EXPECT_TRUE(std::any_of(r->skipped.begin(), r->skipped.end(), [&](const std::string& s) {
      return s.rfind(named, 0) == 0;
    })) << name;
  }
  EXPECT_EQ(hvtest::slurp(out / "app" / "SETUP.INI"), "mine");
  EXPECT_EQ(hvtest::slurp(out / "linked.txt"), "linked");
  EXPECT_EQ(hvtest::slurp(out / "app" / "Sub Folder" / "deep.dat"), std::string(5000, 'd'));

  r = export_to_host("C:\\APP", out, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(hvtest::slurp(out / "app" / "SETUP.INI"), "kept hidden");
  EXPECT_EQ(hvtest::slurp(out / "linked.txt"), "linked") << "a link is never written through";
  ASSERT_EQ(r->skipped.size(), 3u);  // the two links, and GAME.EXE, read-only since the first
  EXPECT_EQ(r->skipped[0], (out / "app" / "GAME.EXE").string() + ": read-only, left as it is");

  // A link the user names on the way to the target is followed; one in the place of
  // the copy is refused by its kind before anything is copied.
  fs::create_symlink(out / "app", tmp.path() / "link to app");
  auto through = export_to_host("C:\\APP\\SUBFOL~1", tmp.path() / "link to app" / "new");
  ASSERT_TRUE(through) << through.error();
  EXPECT_EQ(hvtest::slurp(out / "app" / "new" / "deep.dat"), std::string(5000, 'd'));
  fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "dangling");
  auto refused = export_to_host("C:\\APP", tmp.path() / "dangling");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("a link is there, not a folder"), std::string::npos)
      << refused.error();
}

// A copy into the folder it copies would go on for ever: refused, nothing made.
TEST_F(HostTransferTest, AFolderIsNotCopiedIntoItself) {
  ASSERT_TRUE(import_from_host(src, "C:\\"));
  const struct {
    bool in;
    fs::path host;
    const char* dos;
  } cases[] = {
      {true, m / "C", "C:\\INNER"},
      {true, m, "C:\\INNER"},
      {true, m / "C" / "app", "C:\\APP\\SUBFOL~1"},
      {false, m / "C" / "app" / "NEW", "C:\\APP"},
      {false, m / "C" / "app", "C:\\APP"},
  };
  for (const auto& c : cases) {
    auto r = c.in ? import_from_host(c.host, c.dos) : export_to_host(c.dos, c.host);
    ASSERT_FALSE(r) << c.host << " " << c.dos;
    EXPECT_NE(r.error().find("a folder cannot be copied into itself"), std::string::npos)
        << r.error();
  }
  EXPECT_FALSE(fs::exists(m / "C" / "INNER"));
  EXPECT_FALSE(fs::exists(m / "C" / "app" / "NEW"));
  EXPECT_EQ(find_all("C:\\APP\\SUBFOL~1\\*.*", attr::directory),
            std::vector<std::string>{"DEEP.DAT"});
}

// No copy makes a file under a name of the drive's bookkeeping.
TEST_F(HostTransferTest, NothingComesInUnderABookkeepingName) {
  hvtest::spit(tmp.path() / "plant" / ".hvdos-alias", "EVIL.TXT/../../../ESCAPED.TXT\n");
  hvtest::spit(tmp.path() / "plant" / "PLAIN.TXT", "plain");
  auto one = import_from_host(tmp.path() / "plant" / ".hvdos-alias", "C:\\GAME");
  ASSERT_FALSE(one);
  EXPECT_NE(one.error().find(".hvdos-alias is a name of the PC's own bookkeeping files"),
            std::string::npos)
      << one.error();
  auto folder = import_from_host(tmp.path() / "plant", "C:\\GAME");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->files, 1u);
  EXPECT_FALSE(fs::exists(m / "C" / "GAME" / ".hvdos-alias"));
  EXPECT_FALSE(fs::exists(m / "C" / "GAME" / "plant" / ".hvdos-alias"));
  // Named on the drive, the same bytes are a plain file.
  ASSERT_TRUE(import_from_host(tmp.path() / "plant" / ".hvdos-alias", "C:\\GAME\\ALIAS.TXT"));
  EXPECT_TRUE(fs::exists(m / "C" / "GAME" / "ALIAS.TXT"));
}

}  // namespace
}  // namespace dos
