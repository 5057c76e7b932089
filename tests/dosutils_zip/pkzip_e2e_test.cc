// PKZIP and PKUNZIP end to end on a fresh machine: every call the manager makes, the
// round trip, updates, full disks, damaged and hostile zipfiles, and Info-ZIP/7-Zip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "platform/dos.h"
#include "tests/harness/harness.h"
#include "tests/platform_process/small_file_system.h"
#include "ziplib/byte_stream.h"
#include "ziplib/deflater.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;
using ziplib::EntryInfo;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

std::string text_bytes(size_t n) {
  std::string s;
  while (s.size() < n) s += "Line " + std::to_string(s.size()) + " of the application's notes.\r\n";
  s.resize(n);
  return s;
}

void set_time(const fs::path& p, int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

time_t mtime(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mtime;
}

std::string dos_attributes(const fs::path& p) {
  char buf[16] = {};
  ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

bool read_only(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return (st.st_mode & 0222) == 0;
}

// The entries of a zipfile on the host: name -> uncompressed data, read by our reader.
struct ZipView {
  bool ok = false;
  std::string error;
  std::vector<EntryInfo> entries;
  std::map<std::string, std::string> data, raw;
};

ZipView read_zip(const fs::path& p) {
  ZipView v;
  if (!fs::exists(p)) {
    v.error = "missing";
    return v;
  }
  ziplib::MemoryInput in(slurp(p));
  auto r = ziplib::ZipReader::open(in);
  if (!r) {
    v.error = r.error();
    return v;
  }
  v.entries = r->entries();
  for (size_t i = 0; i < v.entries.size(); ++i) {
    std::string d, raw;
    auto read = r->read_data(
        i, [&](const void* b, size_t n) { return d.append(static_cast<const char*>(b), n), true; });
    if (!read) {
      v.error = read.error();
      return v;
    }
    r->read_raw(i, [&](const void* b, size_t n) {
      return raw.append(static_cast<const char*>(b), n), true;
    });
    v.data[v.entries[i].name] = d;
    v.raw[v.entries[i].name] = raw;
  }
  v.ok = true;
  return v;
}

bool tool_installed(const char* probe) {
  return std::system(probe) == 0;
}

struct DosRun {
  std::string out;
  bool failed = false;
};

// The files of the small application directory C:\APP used by most tests.
const std::map<std::string, std::string>& app_files() {
  static const std::map<std::string, std::string> files = {
      {"APP.BAT", "@echo off\r\nplay\r\n"},
      {"README.TXT", text_bytes(20000)},
      {"SUB\\DATA.BIN", random_bytes(5000, 7)},
      {"SUB\\DEEP\\NOTE.TXT", "deep note\r\n"},
  };
  return files;
}

std::string stored_name(const std::string& rel) {
  std::string s = "APP/" + rel;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// A fresh machine with the helpers the tests share.
class Box {
 public:
  // Runs `line` with `dir` (on drive C:) as current directory, through COMMAND.COM as
  // the manager's calls go; gives DOS's standard output and whether the exit code was 0.
  DosRun dos(const std::string& dir, const std::string& line) {
    m.write_file("C:\\ZT.BAT", "@echo off\r\ncd " + dir + "\r\n" + line +
                                   "\r\nif errorlevel 1 echo EXIT-NONZERO\r\n");
    auto r = m.run("ZT", "", false);
    DosRun result;
    result.out = r.stdout_bytes + r.stderr_bytes;
    size_t at = result.out.find("EXIT-NONZERO");
    result.failed = at != std::string::npos;
    if (result.failed) result.out.erase(at, 12);
    return result;
  }

  void make_app() {
    for (const auto& [rel, bytes] : app_files()) {
      m.write_file("C:\\APP\\" + rel, bytes);
      set_time(m.host("C:\\APP\\" + rel), 2024, 5, 17, 13, 45, 30);
    }
  }

  void expect_app_restored() {
    for (const auto& [rel, bytes] : app_files()) {
      SCOPED_TRACE(rel);
      ASSERT_TRUE(m.exists("C:\\APP\\" + rel));
      EXPECT_EQ(m.read_file("C:\\APP\\" + rel), bytes);
    }
  }

  void expect_app_emptied() {
    for (const auto& [rel, bytes] : app_files()) EXPECT_FALSE(m.exists("C:\\APP\\" + rel)) << rel;
  }

  void expect_app_kept() {
    for (const auto& [rel, bytes] : app_files()) EXPECT_TRUE(m.exists("C:\\APP\\" + rel)) << rel;
  }

  void expect_zip_holds_app(const std::string& zip_dos_path) {
    ZipView v = read_zip(m.host(zip_dos_path));
    ASSERT_TRUE(v.ok) << zip_dos_path << ": " << v.error;
    for (const auto& [rel, bytes] : app_files()) {
      ASSERT_TRUE(v.data.count(stored_name(rel))) << stored_name(rel);
      EXPECT_EQ(v.data[stored_name(rel)], bytes) << rel;
    }
  }

  // No temporary file of ours left in a directory.
  void expect_no_temporaries(const std::string& dos_dir) {
    for (const auto& e : fs::directory_iterator(m.host(dos_dir)))
      EXPECT_NE(e.path().extension(), ".$$$") << e.path();
  }

  hvtest::Machine m;
};

// ---------------------------------------------------------------- the manager's calls

TEST(ManagerCalls, EveryZipForm) {
  struct Form {
    const char* dir;
    const char* line;
    const char* zipfile;
    bool files_removed;
  } forms[] = {
      {"\\HV", "pkzip -uexmrP APP \\APP\\*.*", "C:\\HV\\APP.ZIP", true},
      {"\\HV", "pkzip -uexrP APP \\APP\\*.*", "C:\\HV\\APP.ZIP", false},
      {"\\", "pkzip -uexmrP A:\\APP.zip -bc: \\APP\\*.*", "A:\\APP.ZIP", true},
      {"\\", "pkzip -uexrP A:\\APP.zip -bc: \\APP\\*.*", "A:\\APP.ZIP", false},
      {"\\HV", "pkzip -uexmrP A:\\APP \\APP\\*.*", "A:\\APP.ZIP", true},
      {"\\APP", "pkzip -uexrP A:\\APP \\APP\\*.*", "A:\\APP.ZIP", false},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.line);
    Box b;
    b.make_app();
    DosRun r = b.dos(f.dir, f.line);
    EXPECT_FALSE(r.failed) << r.out;
    b.expect_zip_holds_app(f.zipfile);
    ZipView v = read_zip(b.m.host(f.zipfile));
    for (const EntryInfo& e : v.entries) {
      EXPECT_EQ(e.name.rfind("APP/", 0), 0u) << e.name;  // stored from the root
      if (!(e.attributes & 0x10)) {
        EXPECT_EQ(e.dos_date, (dos::DateTime{2024, 5, 17}.dos_date())) << e.name;
      }
    }
    if (f.files_removed) {
      b.expect_app_emptied();
      EXPECT_FALSE(b.m.exists("C:\\APP\\SUB"));  // emptied subdirectories go too
    } else {
      b.expect_app_kept();
    }
    b.expect_no_temporaries("C:\\");
    b.expect_no_temporaries("C:\\HV");
  }
}

TEST(ManagerCalls, EveryUnzipForm) {
  struct Form {
    const char* zipfile;  // where the zipfile is put first
    const char* dir;
    const char* line;
  } forms[] = {
      {"C:\\HV\\APP.ZIP", "\\HV", "pkunzip -d APP c:\\"},
      {"C:\\APP\\APP.ZIP", "\\APP", "pkunzip -d APP c:\\"},  // a joined set of splitfiles
      {"A:\\APP.ZIP", "\\", "pkunzip -d A:\\APP c:\\"},
      {"C:\\HV\\APP.ZIP", "\\APP", "pkunzip -d \\hv\\APP c:\\"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.line);
    Box b;
    b.make_app();
    ASSERT_FALSE(b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*").failed);
    std::string zip = b.m.read_file("C:\\HV\\APP.ZIP");
    fs::remove(b.m.host("C:\\HV\\APP.ZIP"));
    b.m.write_file(f.zipfile, zip);
    DosRun r = b.dos(f.dir, f.line);
    EXPECT_FALSE(r.failed) << r.out;
    b.expect_app_restored();
    EXPECT_EQ(b.m.read_file(f.zipfile), zip);  // the zipfile stays
  }
}

TEST(ManagerCalls, ListingHasAPercentLinePerEntryAndTotals) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  ASSERT_FALSE(b.dos("\\", "pkzip -uexrP A:\\APP.zip -bc: \\APP\\*.*").failed);
  for (auto [dir, line] :
       {std::pair{"\\HV", "pkzip -vbs APP"}, std::pair{"\\", "pkzip -vbs A:\\APP"}}) {
    SCOPED_TRACE(line);
    DosRun r = b.dos(dir, line);
    EXPECT_FALSE(r.failed);
    std::istringstream in(r.out);
    std::string l;
    std::vector<std::string> percent;
    while (std::getline(in, l))
      if (l.find('%') != std::string::npos) percent.push_back(l);
    size_t entries = read_zip(b.m.host("C:\\HV\\APP.ZIP")).entries.size();
    ASSERT_EQ(percent.size(), entries + 1) << r.out;
    for (const auto& [rel, bytes] : app_files()) {
      bool listed = false;
      for (const auto& p : percent) listed |= p.find(stored_name(rel)) != std::string::npos;
      EXPECT_TRUE(listed) << rel;
    }
  }
}

// ---------------------------------------------------------------- round trip and update

TEST(RoundTrip, SameBytesTimesAndAttributes) {
  Box b;
  b.make_app();
  fs::path hidden = b.m.host("C:\\APP\\SUB\\DATA.BIN"), ro = b.m.host("C:\\APP\\README.TXT");
  ASSERT_EQ(setxattr(hidden.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  time_t t = mtime(ro);
  DosRun r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
  EXPECT_FALSE(r.failed) << r.out;
  b.expect_app_emptied();
  ZipView v = read_zip(b.m.host("C:\\HV\\APP.ZIP"));
  ASSERT_TRUE(v.ok);
  for (const EntryInfo& e : v.entries) {
    if (e.name == "APP/SUB/DATA.BIN") {
      EXPECT_EQ(e.attributes & 0x27, 0x22);
    }
    if (e.name == "APP/README.TXT") {
      EXPECT_EQ(e.attributes & 0x01, 0x01);
    }
  }
  r = b.dos("\\HV", "pkunzip -d APP c:\\");
  EXPECT_FALSE(r.failed) << r.out;
  b.expect_app_restored();
  for (const auto& [rel, bytes] : app_files())
    EXPECT_EQ(mtime(b.m.host("C:\\APP\\" + rel)), t) << rel;
  EXPECT_EQ(dos_attributes(hidden), "0x22");
  EXPECT_TRUE(read_only(ro));
  EXPECT_FALSE(read_only(hidden));
}

TEST(Update, UnchangedEntriesKeepTheirCompressedBytes) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  ZipView before = read_zip(b.m.host("C:\\HV\\APP.ZIP"));
  b.m.write_file("C:\\APP\\README.TXT", text_bytes(30000));
  set_time(b.m.host("C:\\APP\\README.TXT"), 2024, 6, 1, 8, 0, 0);
  b.m.write_file("C:\\APP\\SUB\\NEW.TXT", "new file\r\n");
  b.m.write_file("C:\\APP\\APP.BAT", "@echo off\r\nolder copy\r\n");
  set_time(b.m.host("C:\\APP\\APP.BAT"), 2020, 1, 1, 0, 0, 0);  // older: not taken
  DosRun r = b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*");
  EXPECT_FALSE(r.failed) << r.out;
  EXPECT_NE(r.out.find("APP/README.TXT"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("APP/SUB/DATA.BIN"), std::string::npos) << r.out;
  ZipView after = read_zip(b.m.host("C:\\HV\\APP.ZIP"));
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(after.raw["APP/SUB/DATA.BIN"], before.raw["APP/SUB/DATA.BIN"]);
  EXPECT_EQ(after.raw["APP/SUB/DEEP/NOTE.TXT"], before.raw["APP/SUB/DEEP/NOTE.TXT"]);
  EXPECT_EQ(after.data["APP/APP.BAT"], app_files().at("APP.BAT"));
  EXPECT_EQ(after.data["APP/README.TXT"], text_bytes(30000));
  EXPECT_EQ(after.data["APP/SUB/NEW.TXT"], "new file\r\n");
  // -m leaves the file whose copy in the zipfile is newer than it.
  r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
  EXPECT_TRUE(b.m.exists("C:\\APP\\APP.BAT"));
  EXPECT_FALSE(b.m.exists("C:\\APP\\README.TXT"));
  EXPECT_FALSE(b.m.exists("C:\\APP\\SUB\\NEW.TXT"));
}

// ---------------------------------------------------------------- full disks

class FullFloppy : public ::testing::Test {
 protected:
  // A:\APP.ZIP of about 800 KB, on a 1.44 MB disk.
  void SetUp() override {
    b.make_app();
    b.m.write_file("C:\\APP\\BIG1.DAT", random_bytes(800000, 11));
    ASSERT_FALSE(b.dos("\\", "pkzip -uexrP A:\\APP.zip -bc: \\APP\\*.*").failed);
    old_zip = b.m.read_file("A:\\APP.ZIP");
    ASSERT_GT(old_zip.size(), 800000u);
  }
  Box b;
  std::string old_zip;
};

TEST_F(FullFloppy, UpdateThatDoesNotFitKeepsTheOldZipfile) {
  b.m.write_file("C:\\APP\\BIG2.DAT", random_bytes(700000, 12));
  for (const char* line : {"pkzip -uexmrP A:\\APP \\APP\\*.*",              // built beside it
                           "pkzip -uexmrP A:\\APP.zip -bc: \\APP\\*.*"}) {  // built on C:
    SCOPED_TRACE(line);
    DosRun r = b.dos("\\HV", line);
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_NE(r.out.find("PKZIP:"), std::string::npos) << r.out;
    EXPECT_EQ(b.m.read_file("A:\\APP.ZIP"), old_zip);
    EXPECT_TRUE(read_zip(b.m.host("A:\\APP.ZIP")).ok);
    b.expect_app_kept();  // nothing moved
    EXPECT_TRUE(b.m.exists("C:\\APP\\BIG2.DAT"));
    b.expect_no_temporaries("A:\\");
    b.expect_no_temporaries("C:\\");
  }
}

TEST_F(FullFloppy, BuiltOnDriveCItReplacesTheOldOneWhenOnlyOneFits) {
  b.m.write_file("C:\\APP\\BIG2.DAT", random_bytes(300000, 13));
  DosRun r = b.dos("\\", "pkzip -uexmrP A:\\APP.zip -bc: \\APP\\*.*");
  EXPECT_FALSE(r.failed) << r.out;
  ZipView v = read_zip(b.m.host("A:\\APP.ZIP"));
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.data["APP/BIG2.DAT"], random_bytes(300000, 13));
  EXPECT_EQ(v.data["APP/BIG1.DAT"], random_bytes(800000, 11));
  b.expect_app_emptied();
  b.expect_no_temporaries("A:\\");
  b.expect_no_temporaries("C:\\");
}

TEST_F(FullFloppy, WithoutBItIsBuiltOnDriveCWhenTheFloppyHoldsOnlyOne) {
  b.m.write_file("C:\\APP\\BIG2.DAT", random_bytes(300000, 13));
  DosRun r = b.dos("\\HV", "pkzip -uexmrP A:\\APP \\APP\\*.*");
  EXPECT_FALSE(r.failed) << r.out;
  ZipView v = read_zip(b.m.host("A:\\APP.ZIP"));
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.data["APP/BIG2.DAT"], random_bytes(300000, 13));
  b.expect_app_emptied();
  b.expect_no_temporaries("A:\\");
  b.expect_no_temporaries("C:\\");
}

TEST_F(FullFloppy, UnzipLeavesNoHalfFile) {
  b.m.write_file("A:\\FILLER.DAT", std::string(200000, 'x'));  // room for less than BIG1
  DosRun r = b.dos("\\", "pkunzip -d A:\\APP a:\\OUT\\");
  EXPECT_TRUE(r.failed) << r.out;
  EXPECT_NE(r.out.find("full"), std::string::npos) << r.out;
  EXPECT_FALSE(b.m.exists("A:\\OUT\\APP\\BIG1.DAT"));
  b.expect_no_temporaries("A:\\OUT\\APP");
  EXPECT_EQ(b.m.read_file("A:\\APP.ZIP"), old_zip);
}

// Small entries on a host file system that fills while they are written side by side:
// PKUNZIP stops and says so, every file it left is whole, and the zipfile stays as it was.
const char* const small_entries_on_a_full_disk = R"(
small="$1"; out="$2"; zip="$3"
mount -t tmpfs -o size=16m tmpfs "$small" || exit 0
: > "$out/mounted"
export HVDOS_MACHINE="$small/m"
"$HVDOS" /C rem > /dev/null 2>&1 || exit 0
cp "$zip" "$small/m/C/SMALL.ZIP"
printf '@echo off\r\npkunzip SMALL C:\\OUT\\\r\nif errorlevel 3 echo exit 3\r\n' > "$small/m/C/U.BAT"
dd if=/dev/zero of="$small/spare" bs=4k count=200 2>/dev/null
dd if=/dev/zero of="$small/fill" bs=4k 2>/dev/null
rm "$small/spare"
"$HVDOS" /C U > "$out/unzip.out" 2>&1 < /dev/null
mkdir "$out/OUT"
cp "$small/m/C/OUT/"F* "$out/OUT/" 2>/dev/null
cmp -s "$zip" "$small/m/C/SMALL.ZIP" && : > "$out/zip.same"
)";

TEST(FullHostDisk, SmallEntriesWrittenSideBySideStopWithWholeFiles) {
  Box b;
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<EntryInfo> order;
  std::map<std::string, std::string> data;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "F" + std::to_string(10000 + i) + ".DAT";
    data[name] = random_bytes(300 + i % 1200, static_cast<unsigned>(i));
    EntryInfo e;
    e.name = name;
    e.size = data[name].size();
    e.crc = ziplib::crc32_of(0, data[name].data(), data[name].size());
    ASSERT_TRUE(w.add(e, data[name].data(), data[name].size()));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  const fs::path zip = b.m.folder().parent_path() / "SMALL.ZIP";
  {
    std::ofstream f(zip, std::ios::binary);
    f << out.bytes();
  }
  auto run = hvtest::run_on_small_file_system(b.m, small_entries_on_a_full_disk, {zip.string()});
  if (!run.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  const std::string said = hvtest::host_file_text(run.out / "unzip.out");
  EXPECT_NE(said.find("PKUNZIP: stopped: the disk is full"), std::string::npos) << said;
  EXPECT_NE(said.find("exit 3"), std::string::npos) << said;
  size_t whole = 0;
  for (const auto& e : fs::directory_iterator(run.out / "OUT")) {
    const std::string name = e.path().filename().string();
    ASSERT_EQ(hvtest::host_file_text(e.path()), data[name]) << name;
    ++whole;
  }
  EXPECT_GT(whole, 0u);
  EXPECT_LT(whole, data.size());
  EXPECT_TRUE(fs::exists(run.out / "zip.same"));
}

// ---------------------------------------------------------------- bad zipfiles

TEST(BadZipfiles, EntriesLeavingTheTargetAreRefused) {
  Box b;
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<EntryInfo> order;
  for (const char* name : {"../EVIL1.TXT", "/ABS.TXT", "C:/DRIVE.TXT", "\\BACK.TXT",
                           "SAFE/../../UP.TXT", "SAFE/GOOD.TXT"}) {
    EntryInfo e;
    e.name = name;
    std::string data = std::string("payload of ") + name;
    e.size = data.size();
    e.crc = ziplib::crc32_of(0, data.data(), data.size());
    ASSERT_TRUE(w.add(e, data.data(), data.size()));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  b.m.write_file("C:\\HV\\EVIL.ZIP", out.bytes());
  b.m.make_dir("C:\\T\\IN");
  DosRun r = b.dos("\\HV", "pkunzip -d EVIL c:\\T\\IN\\");
  EXPECT_TRUE(r.failed) << r.out;
  EXPECT_EQ(b.m.read_file("C:\\T\\IN\\SAFE\\GOOD.TXT"), "payload of SAFE/GOOD.TXT");
  for (const char* outside : {"C:\\T\\EVIL1.TXT", "C:\\EVIL1.TXT", "C:\\ABS.TXT", "C:\\DRIVE.TXT",
                              "C:\\BACK.TXT", "C:\\T\\UP.TXT", "C:\\UP.TXT", "C:\\T\\IN\\UP.TXT"})
    EXPECT_FALSE(b.m.exists(outside)) << outside;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') >= 5, true);
  EXPECT_NE(r.out.find("../EVIL1.TXT refused"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/ABS.TXT refused"), std::string::npos) << r.out;
}

TEST(BadZipfiles, DamagedOrMissingZipfileChangesNothing) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  std::string zip = b.m.read_file("C:\\HV\\APP.ZIP");
  for (std::string damaged : {zip.substr(0, zip.size() / 2), zip.substr(0, zip.size() - 30),
                              std::string("not a zipfile at all")}) {
    b.m.write_file("C:\\HV\\APP.ZIP", damaged);
    DosRun r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_NE(r.out.find("PKZIP: C:\\HV\\APP.ZIP"), std::string::npos) << r.out;
    b.expect_app_kept();
    EXPECT_EQ(b.m.read_file("C:\\HV\\APP.ZIP"), damaged);
    fs::remove_all(b.m.host("C:\\OUT"));
    r = b.dos("\\HV", "pkunzip -d APP c:\\OUT\\");
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_FALSE(b.m.exists("C:\\OUT\\APP\\README.TXT"));
  }
  DosRun r = b.dos("\\HV", "pkunzip -d NOSUCH c:\\");
  EXPECT_TRUE(r.failed);
  EXPECT_NE(r.out.find("NOSUCH.ZIP"), std::string::npos) << r.out;
  r = b.dos("\\HV", "pkzip -vbs NOSUCH");
  EXPECT_TRUE(r.failed);
}

TEST(BadZipfiles, DamagedDataIsCaughtAndNoFileLeftHalf) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  std::string zip = b.m.read_file("C:\\HV\\APP.ZIP");
  size_t at = zip.find("APP/README.TXT") + 200;  // inside its compressed data
  zip[at] = static_cast<char>(zip[at] ^ 0xFF);
  b.m.write_file("C:\\HV\\APP.ZIP", zip);
  DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\OUT\\");
  EXPECT_TRUE(r.failed) << r.out;
  EXPECT_FALSE(b.m.exists("C:\\OUT\\APP\\README.TXT"));
  EXPECT_TRUE(b.m.exists("C:\\OUT\\APP\\APP.BAT"));
  b.expect_no_temporaries("C:\\OUT\\APP");
  r = b.dos("\\HV", "pkunzip -t APP");
  EXPECT_TRUE(r.failed) << r.out;
}

TEST(Unzip, NewerFileIsNotReplacedWithoutAsking) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  b.m.write_file("C:\\APP\\README.TXT", "edited since\r\n");
  set_time(b.m.host("C:\\APP\\README.TXT"), 2025, 1, 1, 12, 0, 0);
  b.m.write_file("C:\\APP\\APP.BAT", "older\r\n");
  set_time(b.m.host("C:\\APP\\APP.BAT"), 2020, 1, 1, 12, 0, 0);
  DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\");  // no key script: it must not wait
  EXPECT_FALSE(r.failed) << r.out;                  // a newer file kept is no failure
  EXPECT_NE(r.out.find("kept C:\\APP\\README.TXT: it is newer"), std::string::npos) << r.out;
  EXPECT_EQ(b.m.read_file("C:\\APP\\README.TXT"), "edited since\r\n");
  EXPECT_EQ(b.m.read_file("C:\\APP\\APP.BAT"), app_files().at("APP.BAT"));  // older: replaced
  r = b.dos("\\HV", "pkunzip -d -o APP c:\\");
  EXPECT_FALSE(r.failed) << r.out;
  b.expect_app_restored();
}

TEST(Unzip, FilespecsPickEntries) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\OUT\\ *.TXT");
  EXPECT_FALSE(r.failed) << r.out;
  EXPECT_TRUE(b.m.exists("C:\\OUT\\APP\\README.TXT"));
  EXPECT_TRUE(b.m.exists("C:\\OUT\\APP\\SUB\\DEEP\\NOTE.TXT"));
  EXPECT_FALSE(b.m.exists("C:\\OUT\\APP\\APP.BAT"));
  EXPECT_FALSE(b.m.exists("C:\\OUT\\APP\\SUB\\DATA.BIN"));
  r = b.dos("\\HV", "pkunzip APP NOSUCH.X");
  EXPECT_TRUE(r.failed);
  EXPECT_NE(r.out.find("no entry"), std::string::npos) << r.out;
}

// A filespec with a directory takes what is stored in it or below it, and nothing
// else: files and directory entries of other directories, or of the root, stay out.
TEST(Unzip, DirectoryFilespecKeepsTheUnzipInThatDirectory) {
  Box b;
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<EntryInfo> order;
  for (const char* name : {"APP/APP.BAT", "app/sub/deep.txt", "AUTOEXEC.BAT", "DOS/PKZIP.EXE",
                           "APPS/X.TXT", "APP.D/Y.TXT", "APP", "OTHER/"}) {
    EntryInfo e;
    e.name = name;
    if (std::string(name).ends_with("/")) e.attributes = 0x10;  // a directory entry
    std::string data = e.attributes ? "" : std::string("payload of ") + name;
    e.size = data.size();
    e.crc = ziplib::crc32_of(0, data.data(), data.size());
    ASSERT_TRUE(w.add(e, data.data(), data.size()));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  b.m.write_file("C:\\HV\\MIXED.ZIP", out.bytes());
  const std::string autoexec = b.m.read_file("C:\\AUTOEXEC.BAT");
  const std::string pkzip = b.m.read_file("C:\\DOS\\PKZIP.EXE");
  for (const char* filespec : {"APP\\*.*", "app\\*.*", "C:APP\\*.*", "\\APP\\*.*"}) {
    SCOPED_TRACE(filespec);
    DosRun r = b.dos("\\HV", std::string("pkunzip -d MIXED c:\\ ") + filespec);
    EXPECT_FALSE(r.failed) << r.out;
    EXPECT_EQ(b.m.read_file("C:\\APP\\APP.BAT"), "payload of APP/APP.BAT");
    EXPECT_EQ(b.m.read_file("C:\\APP\\SUB\\DEEP.TXT"), "payload of app/sub/deep.txt");
    EXPECT_EQ(b.m.read_file("C:\\AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(b.m.read_file("C:\\DOS\\PKZIP.EXE"), pkzip);
    for (const char* outside : {"C:\\APPS", "C:\\APP.D", "C:\\APP.", "C:\\OTHER"})
      EXPECT_FALSE(b.m.exists(outside)) << outside;
    fs::remove_all(b.m.host("C:\\APP"));
  }
  // Only *.TXT below APP\.
  DosRun r = b.dos("\\HV", "pkunzip -d MIXED c:\\ APP\\*.TXT");
  EXPECT_FALSE(r.failed) << r.out;
  EXPECT_TRUE(b.m.exists("C:\\APP\\SUB\\DEEP.TXT"));
  EXPECT_FALSE(b.m.exists("C:\\APP\\APP.BAT"));
  // Nothing stored in that directory: no entry matches.
  r = b.dos("\\HV", "pkunzip -d MIXED c:\\ NOSUCH\\*.*");
  EXPECT_TRUE(r.failed) << r.out;
}

TEST(Unzip, LongNamesThatMeetInOne83NameKeepBoth) {
  Box b;
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<EntryInfo> order;
  for (const char* name : {"app/LongFileName1.txt", "app/LongFileName2.txt", "app/short.txt"}) {
    EntryInfo e;
    e.name = name;
    std::string data = std::string("content of ") + name;
    e.size = data.size();
    e.crc = ziplib::crc32_of(0, data.data(), data.size());
    ASSERT_TRUE(w.add(e, data.data(), data.size()));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  b.m.write_file("C:\\HV\\LONG.ZIP", out.bytes());
  DosRun r = b.dos("\\HV", "pkunzip -d LONG c:\\");
  EXPECT_FALSE(r.failed) << r.out;
  EXPECT_EQ(b.m.read_file("C:\\APP\\LONGFILE.TXT"), "content of app/LongFileName1.txt");
  EXPECT_EQ(b.m.read_file("C:\\APP\\LONGFI~1.TXT"), "content of app/LongFileName2.txt");
  EXPECT_EQ(b.m.read_file("C:\\APP\\SHORT.TXT"), "content of app/short.txt");
}

// DIR lists a directory in the order its files were created; extraction runs on several
// threads, yet the files must come out in the zipfile's entry order, not the threads'.
TEST(Unzip, FilesAreCreatedInEntryOrder) {
  struct Case {
    const char* what;
    int files;
    bool big_ones;  // every fifth entry big: threads that inflate finish out of turn
    bool two_directories;
  } cases[] = {
      {"big and tiny entries mixed", 240, true, false},
      // Small entries only, enough of them to be made and named by a pipeline of threads.
      {"1,500 small entries", 1500, false, false},
      {"1,500 small entries in two directories, alternating", 1500, false, true},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    ziplib::MemoryOutput out;
    ziplib::ZipWriter w(out);
    std::vector<EntryInfo> order;
    std::vector<std::string> names;
    std::mt19937 rng(5);
    for (int i = 0; i < c.files; ++i) names.push_back("F" + std::to_string(10000 + i) + ".DAT");
    std::shuffle(names.begin(), names.end(), rng);
    std::map<std::string, std::vector<std::string>> expected;  // directory -> names
    std::map<std::string, std::string> contents;               // stored name -> data
    for (size_t i = 0; i < names.size(); ++i) {
      std::string data = c.big_ones && i % 5 == 0 ? text_bytes(300000 + i)
                                                  : "small " + names[i] + std::string(i % 700, 'x');
      const std::string dir = c.two_directories ? (i % 2 ? "ODD" : "EVEN") : "";
      ziplib::Compressed z = ziplib::compress_buffer(data.data(), data.size(), 6);
      EntryInfo e;
      e.name = dir.empty() ? names[i] : dir + "/" + names[i];
      e.size = data.size();
      e.crc = z.crc;
      e.method = z.method;
      const std::string& stored = z.method == 0 ? data : z.data;
      ASSERT_TRUE(w.add(e, stored.data(), stored.size()));
      order.push_back(e);
      expected[dir].push_back(names[i]);
      contents[e.name] = data;
    }
    ASSERT_TRUE(w.finish(order));
    const std::string target = "C:\\OUT" + std::to_string(++run);
    b.m.write_file("C:\\HV\\MANY.ZIP", out.bytes());
    DosRun r = b.dos("\\HV", "pkunzip -d MANY " + target + "\\");
    ASSERT_FALSE(r.failed) << r.out;
    for (const auto& [dir, want] : expected) {
      SCOPED_TRACE(dir);
      r = b.dos(dir.empty() ? target : target + "\\" + dir, "dir /b");
      std::vector<std::string> listed;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line != "." && line != ".." && line != "ODD" && line != "EVEN")
          listed.push_back(line);
      }
      EXPECT_EQ(listed, want);
    }
    for (const auto& [name, data] : contents) {
      std::string dos_name = name;
      std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
      ASSERT_EQ(b.m.read_file(target + "\\" + dos_name), data) << name;
    }
  }
}

// Zipfiles that other tools (or an attacker) make: each bad entry is named, every sound
// one extracted, and the exit code says that not all came out.
TEST(BadZipfiles, HostileEntriesAreNamedAndTheRestExtracted) {
  struct Raw {
    std::string name;
    std::string data;
    uint16_t method = ziplib::method_stored;
    uint16_t flags = 0;
  };
  std::string deflated = ziplib::compress_buffer(text_bytes(5000).data(), 5000, 6).data;
  std::string garbage = deflated;
  for (size_t k = 0; k < 40 && k < garbage.size(); ++k) garbage[k] = static_cast<char>(0xFF);
  struct Case {
    const char* what;
    std::vector<Raw> entries;
    std::vector<std::string> messages;         // lines PKUNZIP must show
    std::map<std::string, std::string> files;  // host paths below OUT -> content
    bool fails;
  } cases[] = {
      {"two entries of one name",
       {{"APP/A.TXT", "first"}, {"APP/A.TXT", "second"}, {"APP/B.TXT", "bee"}},
       {"APP/A.TXT is in the zipfile twice; the later copy is not extracted"},
       {{"APP/A.TXT", "first"}, {"APP/B.TXT", "bee"}},
       true},
      {"two entries that DOS's case folding makes one (\x84 and \x8E are a and A umlaut)",
       {{"APP/\x84.TXT", "first"}, {"APP/\x8E.TXT", "second"}},
       {"APP/\x8E.TXT is in the zipfile twice; the later copy is not extracted"},
       {{"APP/\xC3\x84.TXT", "first"}},
       true},
      {"an unknown compression method",
       {{"APP/GOOD.TXT", "good"}, {"APP/ODD.DAT", "odd data", 77}},
       {"APP/ODD.DAT not extracted: unsupported compression method 77"},
       {{"APP/GOOD.TXT", "good"}},
       true},
      {"deflate data that is garbage",
       {{"APP/GOOD.TXT", "good"}, {"APP/BAD.TXT", garbage, ziplib::method_deflated}},
       {"APP/BAD.TXT: bad compressed data (zlib: invalid"},
       {{"APP/GOOD.TXT", "good"}},
       true},
      {"names flagged UTF-8, characters the code page lacks, DEL",
       {{"\xC3\xA9t\xC3\xA9/na\xC3\xAFve.txt", "accents", 0, 0x0800},
        {"APP/\xE6\x97\xA5\xE6\x9C\xAC.TXT", "cjk", 0, 0x0800},
        {"APP/X\x7FY.TXT", "del"}},
       {},
       {{"\xC3\x89T\xC3\x89/NA\xC3\xAFVE.TXT", "accents"},
        {"APP/__.TXT", "cjk"},
        {"APP/X_Y.TXT", "del"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    ziplib::MemoryOutput out;
    ziplib::ZipWriter w(out);
    std::vector<EntryInfo> order;
    for (const Raw& r : c.entries) {
      EntryInfo e;
      e.name = r.name;
      e.method = r.method;
      e.flags = r.flags;
      std::string plain = r.method == ziplib::method_deflated ? text_bytes(5000) : r.data;
      e.size = plain.size();
      e.crc = ziplib::crc32_of(0, plain.data(), plain.size());
      ASSERT_TRUE(w.add(e, r.data.data(), r.data.size()));
      order.push_back(e);
    }
    ASSERT_TRUE(w.finish(order));
    b.m.write_file("C:\\HV\\HOSTILE.ZIP", out.bytes());
    DosRun r = b.dos("\\HV", "pkunzip -d HOSTILE c:\\OUT\\");
    EXPECT_EQ(r.failed, c.fails) << r.out;
    for (const std::string& m : c.messages)
      EXPECT_NE(r.out.find("PKUNZIP: " + m), std::string::npos) << r.out;
    for (const auto& [path, data] : c.files) {
      fs::path host = b.m.host("C:\\OUT") / path;
      ASSERT_TRUE(fs::exists(host)) << host << "\n" << r.out;
      EXPECT_EQ(slurp(host), data) << path;
    }
    b.expect_no_temporaries("C:\\OUT");
  }
}

TEST(BadZipfiles, AnEmptyFileOrAnyOtherFileIsNotAZipfile) {
  for (std::string bytes : {std::string(), std::string("PK but nothing more of a zipfile")}) {
    SCOPED_TRACE(bytes.size());
    Box b;
    b.m.write_file("C:\\HV\\APP.ZIP", bytes);
    DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\");
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_NE(r.out.find("C:\\HV\\APP.ZIP: not a zipfile"), std::string::npos) << r.out;
    r = b.dos("\\HV", "pkzip -vbs APP");
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_NE(r.out.find("not a zipfile"), std::string::npos) << r.out;
  }
}

TEST(BadZipfiles, ADeviceIsNoZipfile) {
  Box b;
  b.make_app();
  for (const char* line : {"pkzip -uexmrP CON \\APP\\*.*", "pkzip -a nul.zip \\APP\\*.*",
                           "pkzip -a aux.dat \\APP\\*.*", "pkunzip -d PRN c:\\"}) {
    SCOPED_TRACE(line);
    DosRun r = b.dos("\\HV", line);
    EXPECT_TRUE(r.failed) << r.out;
    EXPECT_NE(r.out.find(" is a device"), std::string::npos) << r.out;
    b.expect_app_kept();
  }
  for (const auto& e : fs::directory_iterator(b.m.host("C:\\HV"))) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n.rfind("CON", 0) != 0 && n.rfind("NUL", 0) != 0 && n.rfind("AUX", 0) != 0) << n;
  }
}

TEST(LeftOut, PkzipNamesADirectoryDosCannotReachAndStoresTheRest) {
  Box b;
  b.make_app();
  std::string deep = "C:\\APP";
  for (int i = 1; i <= 8; ++i) deep += "\\DIRNAME" + std::to_string(i);
  b.m.write_file(deep + "\\DEEP.TXT", "too deep for DOS\r\n");
  DosRun r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
  EXPECT_TRUE(r.failed) << r.out;
  EXPECT_NE(r.out.find("left out: its path is longer than the 64 characters DOS allows"),
            std::string::npos)
      << r.out;
  b.expect_zip_holds_app("C:\\HV\\APP.ZIP");
  b.expect_app_emptied();  // what was stored is moved all the same
  EXPECT_EQ(slurp(b.m.host(deep) / "DEEP.TXT"), "too deep for DOS\r\n");
}

// Links made on the host inside the directory zipped, to a directory beside it, to the
// directory itself, to one above and to a directory inside: each is named and not
// followed, so the zipfile holds the directory's own files once and the move takes
// nothing from anywhere else. A link to a file is stored as that file's bytes and
// removed as itself: the file it leads to stays.
TEST(LeftOut, PkzipFollowsNoHostLinkToADirectory) {
  Box b;
  b.make_app();
  b.m.write_file("C:\\OTHER\\KEEP.TXT", "another application's\r\n");
  b.m.write_file("C:\\OTHER\\SUB\\KEEP2.TXT", "and below it\r\n");
  const fs::path app = b.m.host("C:\\APP");
  struct Link {
    const char* name;
    const char* target;
  } links[] = {{"BESIDE", "../OTHER"},
               {"SELF", "."},
               {"UP", ".."},
               {"SUB/AGAIN", "DEEP"},
               {"SUB/LOOP", "../../APP"}};
  for (const auto& l : links) fs::create_directory_symlink(l.target, app / l.name);
  fs::create_symlink("../OTHER/KEEP.TXT", app / "KEEP.TXT");

  for (const char* options : {"-uexrP", "-uexmrP"}) {
    SCOPED_TRACE(options);
    DosRun r = b.dos("\\HV", std::string("pkzip ") + options + " APP \\APP\\*.*");
    EXPECT_TRUE(r.failed) << "a directory was left out: " << r.out;
    for (const char* named : {"C:\\APP\\BESIDE", "C:\\APP\\SELF", "C:\\APP\\UP",
                              "C:\\APP\\SUB\\AGAIN", "C:\\APP\\SUB\\LOOP"}) {
      EXPECT_EQ(r.out.find(std::string("PKZIP: ") + named +
                           "\\ left out: a host link to a directory, not followed"),
                r.out.rfind(std::string("PKZIP: ") + named + "\\ "))
          << named << " once:\n"
          << r.out;
      EXPECT_NE(r.out.find(std::string("PKZIP: ") + named + "\\ "), std::string::npos) << r.out;
    }
    ZipView v = read_zip(b.m.host("C:\\HV\\APP.ZIP"));
    ASSERT_TRUE(v.ok) << v.error;
    std::vector<std::string> names;
    for (const auto& e : v.entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"APP/APP.BAT", "APP/KEEP.TXT", "APP/README.TXT",
                                               "APP/SUB/", "APP/SUB/DATA.BIN", "APP/SUB/DEEP/",
                                               "APP/SUB/DEEP/NOTE.TXT"}));
    EXPECT_EQ(v.data["APP/KEEP.TXT"], "another application's\r\n");
    EXPECT_EQ(b.m.read_file("C:\\OTHER\\KEEP.TXT"), "another application's\r\n");
    EXPECT_EQ(b.m.read_file("C:\\OTHER\\SUB\\KEEP2.TXT"), "and below it\r\n");
  }
  b.expect_app_emptied();
  for (const auto& l : links) EXPECT_TRUE(fs::is_symlink(app / l.name)) << l.name;
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "KEEP.TXT")));  // the link was moved
}

// The other way: a zipfile that holds APP/BESIDE/... unzipped where the host has made
// C:\APP\BESIDE a link to another directory (or C:\APP itself one) writes nothing
// through it; the entries are named and the rest extracted.
TEST(LeftOut, PkunzipWritesThroughNoHostLink) {
  struct Case {
    const char* label;
    const char* link;    // below C:\, made after the zip
    const char* target;  // what it leads to
  } cases[] = {{"a subdirectory", "APP/BESIDE", "../OTHER"}, {"the directory", "APP", "OTHER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Box b;
    b.make_app();
    b.m.write_file("C:\\APP\\BESIDE\\KEEP.TXT", "from the zipfile\r\n");
    b.m.write_file("C:\\APP\\BESIDE\\NEW.TXT", "from the zipfile\r\n");
    ASSERT_FALSE(b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*").failed);
    b.m.write_file("C:\\OTHER\\KEEP.TXT", "another application's\r\n");
    const fs::path link = b.m.host("C:\\") / c.link;
    fs::remove_all(link);
    fs::create_directory_symlink(c.target, link);

    DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\");
    EXPECT_TRUE(r.failed) << r.out;
    const std::string shown_dir = std::string("C:\\") + (c.link[3] ? "APP\\BESIDE" : "APP");
    EXPECT_NE(r.out.find("cannot make the directory " + shown_dir +
                         ": a host link to a directory is there, not followed"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(b.m.read_file("C:\\OTHER\\KEEP.TXT"), "another application's\r\n");
    EXPECT_FALSE(b.m.exists("C:\\OTHER\\NEW.TXT"));
    EXPECT_FALSE(b.m.exists("C:\\OTHER\\README.TXT"));
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.link[3]) b.expect_app_restored();  // what lies beside the link comes back
  }
}

// ---------------------------------------------------------------- which copy is newer

constexpr int64_t ns_per_second = 1000000000;

void set_utc_ns(const fs::path& p, int64_t utc_ns) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(utc_ns / ns_per_second);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(utc_ns % ns_per_second);
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// The local time zone of the programs this test starts, for as long as it lives.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    set(tz);
  }
  ~TimeZone() { old_ ? set(old_->c_str()) : (void)unsetenv("TZ"); }
  void set(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// A zipfile C:\HV\APP.ZIP whose one entry APP/NOTES.TXT has only a DOS time, as
// tools that write no time fields make it.
void write_dos_time_only_zip(Box& b, const std::string& data, int64_t utc_ns) {
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  EntryInfo e;
  e.name = "APP/NOTES.TXT";
  dos::DateTime local = dos::DateTime::from_utc_ns(utc_ns);
  e.dos_date = local.dos_date();
  e.dos_time = local.dos_time();
  e.size = data.size();
  e.crc = ziplib::crc32_of(0, data.data(), data.size());
  ASSERT_TRUE(w.add(e, data.data(), data.size()));
  ASSERT_TRUE(w.finish({e}));
  b.m.write_file("C:\\HV\\APP.ZIP", out.bytes());
}

// Each case stores a first content, then writes the newest one with a time that
// fools a comparison of DOS times: the newest content must win every step after.
TEST(Newest, TheNewestContentWinsEveryStep) {
  // 2024-10-27 00:30:00 UTC: 02:30 summer time in central Europe, half an hour
  // before the clocks go back to 02:00.
  const int64_t t0 = int64_t{1729989000} * ns_per_second;
  struct Case {
    const char* what;
    const char* first_tz;   // the zone of the first zip
    const char* second_tz;  // the zone from the second content on
    bool dos_time_only;     // the first content's entry has a DOS time alone
    int64_t later_ns;       // the newest content's time after the first's
    const char* first;
    const char* newest;
  } cases[] = {
      {"same second, same size", "UTC0", "UTC0", false, 300000000, "first.txt!", "newest.txt"},
      {"same second, other size", "UTC0", "UTC0", false, 300000000, "first", "the newest content"},
      {"clock set back an hour (summer to winter time)", "CET-1CEST,M3.5.0,M10.5.0/3",
       "CET-1CEST,M3.5.0,M10.5.0/3", false, 40 * 60 * ns_per_second, "first.txt!", "newest.txt"},
      {"time zone moved back an hour", "XXX-2", "YYY-1", false, 20 * 60 * ns_per_second,
       "first.txt!", "newest.txt"},
      {"entry with a DOS time only, same two seconds", "UTC0", "UTC0", true, ns_per_second,
       "first.txt!", "newest.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    TimeZone zone(c.first_tz);
    std::string notes = "C:\\APP\\NOTES.TXT";
    b.m.write_file(notes, c.first);
    set_utc_ns(b.m.host(notes), t0);
    if (c.dos_time_only) {
      write_dos_time_only_zip(b, c.first, t0);
    } else {
      DosRun r = b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*");
      ASSERT_FALSE(r.failed) << r.out;
    }
    ASSERT_EQ(read_zip(b.m.host("C:\\HV\\APP.ZIP")).data["APP/NOTES.TXT"], c.first);
    zone.set(c.second_tz);
    b.m.write_file(notes, c.newest);
    set_utc_ns(b.m.host(notes), t0 + c.later_ns);

    // PKUNZIP keeps the newest file, and says so without failing.
    DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\");
    EXPECT_FALSE(r.failed) << r.out;
    EXPECT_NE(r.out.find("kept C:\\APP\\NOTES.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(b.m.read_file(notes), c.newest);
    // PKZIP -m stores it and only then removes it.
    r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
    EXPECT_FALSE(r.failed) << r.out;
    EXPECT_EQ(read_zip(b.m.host("C:\\HV\\APP.ZIP")).data["APP/NOTES.TXT"], c.newest);
    EXPECT_FALSE(b.m.exists(notes));
    // And it comes back, with its exact time.
    r = b.dos("\\HV", "pkunzip -d APP c:\\");
    EXPECT_FALSE(r.failed) << r.out;
    EXPECT_EQ(b.m.read_file(notes), c.newest);
    struct stat st {};
    ASSERT_EQ(stat(b.m.host(notes).c_str(), &st), 0);
    EXPECT_EQ(int64_t{st.st_mtim.tv_sec} * ns_per_second + st.st_mtim.tv_nsec, t0 + c.later_ns);
  }
}

TEST(Newest, MoveLeavesAFileWhoseStoredCopyIsNewerAndSaysSo) {
  Box b;
  b.make_app();
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  b.m.write_file("C:\\APP\\APP.BAT", "an older copy\r\n");
  set_time(b.m.host("C:\\APP\\APP.BAT"), 2020, 1, 1, 0, 0, 0);
  DosRun r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
  EXPECT_TRUE(r.failed) << r.out;  // a file left behind
  EXPECT_NE(r.out.find("C:\\APP\\APP.BAT stays: the zipfile holds a newer copy"), std::string::npos)
      << r.out;
  EXPECT_EQ(b.m.read_file("C:\\APP\\APP.BAT"), "an older copy\r\n");
  EXPECT_FALSE(b.m.exists("C:\\APP\\README.TXT"));
  EXPECT_EQ(read_zip(b.m.host("C:\\HV\\APP.ZIP")).data["APP/APP.BAT"], app_files().at("APP.BAT"));
}

// Kept entries are compared with their files before -m removes any: an unchanged file
// goes, one whose content changed under the same time and size stays, whatever their
// number (they are read side by side).
TEST(Newest, MoveComparesTheContentOfFilesKeptAsTheyWere) {
  Box b;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("F" + std::to_string(i) + ".TXT");
    b.m.write_file("C:\\APP\\" + names.back(), "content " + std::to_string(i) + "\r\n");
  }
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  const fs::path changed = b.m.host("C:\\APP\\F123.TXT");
  struct stat st {};
  ASSERT_EQ(stat(changed.c_str(), &st), 0);
  b.m.write_file("C:\\APP\\F123.TXT", "CONTENT 123\r\n");  // the same size
  set_utc_ns(changed, int64_t{st.st_mtim.tv_sec} * ns_per_second + st.st_mtim.tv_nsec);
  DosRun r = b.dos("\\HV", "pkzip -uexmrP APP \\APP\\*.*");
  EXPECT_TRUE(r.failed) << r.out;  // a file left behind
  EXPECT_NE(r.out.find("C:\\APP\\F123.TXT changed while it was stored; it stays"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(b.m.read_file("C:\\APP\\F123.TXT"), "CONTENT 123\r\n");
  for (const std::string& n : names) {
    if (n != "F123.TXT") {
      EXPECT_FALSE(b.m.exists("C:\\APP\\" + n)) << n;
    }
  }
}

TEST(Newest, OtherToolsReadTheExactTimes) {
  bool zipinfo = tool_installed("zipinfo -h >/dev/null 2>&1");
  bool seven = tool_installed("7z i >/dev/null 2>&1");
  if (!zipinfo && !seven) GTEST_SKIP() << "neither zipinfo nor 7z installed";
  Box b;
  TimeZone zone("UTC0");
  b.m.write_file("C:\\APP\\NOTES.TXT", "notes");
  // 2024-05-17 13:45:31.1234567 UTC: an odd second, which a DOS time cannot hold.
  set_utc_ns(b.m.host("C:\\APP\\NOTES.TXT"), int64_t{1715953531} * ns_per_second + 123456700);
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  std::string zip = b.m.host("C:\\HV\\APP.ZIP").string();
  fs::path listing = b.m.folder().parent_path() / "listing.txt";
  if (zipinfo) {
    ASSERT_EQ(std::system(("zipinfo -v '" + zip + "' > '" + listing.string() + "'").c_str()), 0);
    EXPECT_NE(slurp(listing).find("(UT extra field modtime): 2024 May 17 13:45:31 UTC"),
              std::string::npos)
        << slurp(listing);
  }
  if (seven) {
    ASSERT_EQ(std::system(("7z l -slt '" + zip + "' > '" + listing.string() + "'").c_str()), 0);
    EXPECT_NE(slurp(listing).find("Modified = 2024-05-17 13:45:31.1234567"), std::string::npos)
        << slurp(listing);
  }
}

// The manager's cycle, twice within a second or two: each game's line is kept.
TEST(Newest, BackToBackRunsOfHvKeepEveryGame) {
  hvtest::Machine m;
  ASSERT_EQ(m.run("HV GAME", "1").exit_code, 0);
  ASSERT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  for (const char* keys : {"1k", "1j"}) ASSERT_EQ(m.run("HV GAME", keys).exit_code, 0) << keys;
  std::string scores = read_zip(m.host("C:\\HV\\GAME.ZIP")).data["GAME/SCORES.TXT"];
  EXPECT_NE(scores.find("key k"), std::string::npos) << scores;
  EXPECT_NE(scores.find("key j"), std::string::npos) << scores;
  EXPECT_FALSE(m.exists("C:\\GAME"));
}

// A file in C:\NAME newer than the zipfile's copy is kept, and RUN goes on as usual.
TEST(Newest, HvRunsWithANewerFileLeftInTheDirectory) {
  hvtest::Machine m;
  ASSERT_EQ(m.run("HV GAME", "1").exit_code, 0);
  m.write_file("C:\\GAME\\SCORES.TXT", "MY OWN SCORES\r\n");  // written now: newer
  hvtest::RunResult r = m.run("HV GAME", "1k");
  ASSERT_EQ(r.exit_code, 0);
  for (const std::string& line : hvtest::appeared_lines(r.screen))
    EXPECT_EQ(line.find("Unzip failed"), std::string::npos) << line;
  std::string scores = read_zip(m.host("C:\\HV\\GAME.ZIP")).data["GAME/SCORES.TXT"];
  EXPECT_EQ(scores.rfind("MY OWN SCORES\r\n", 0), 0u) << scores;
  EXPECT_NE(scores.find("key k"), std::string::npos) << scores;
  EXPECT_FALSE(m.exists("C:\\GAME"));
}

// ---------------------------------------------------------------- other tools

TEST(OtherTools, InfoZipAnd7ZipFindOurZipfilesSound) {
  bool unzip = tool_installed("unzip -v >/dev/null 2>&1");
  bool seven = tool_installed("7z i >/dev/null 2>&1");
  if (!unzip && !seven) GTEST_SKIP() << "neither Info-ZIP unzip nor 7z installed";
  Box b;
  b.make_app();
  b.m.write_file("C:\\APP\\SUB\\BIG.TXT", text_bytes(3'000'000));  // the chunked path
  ASSERT_FALSE(b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*").failed);
  std::string zip = b.m.host("C:\\HV\\APP.ZIP").string();
  if (unzip) {
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
  }
  if (seven) {
    EXPECT_EQ(std::system(("7z t '" + zip + "' >/dev/null").c_str()), 0);
  }
}

TEST(OtherTools, WeReadAndUpdateInfoZipZipfiles) {
  if (!tool_installed("zip -v >/dev/null 2>&1")) GTEST_SKIP() << "Info-ZIP zip not installed";
  Box b;
  fs::path src = b.m.folder().parent_path() / "src";
  fs::create_directories(src / "APP" / "SUB" / "DEEP");
  for (const auto& [rel, bytes] : app_files()) {
    std::string p = rel;
    for (char& c : p)
      if (c == '\\') c = '/';
    std::ofstream(src / "APP" / p, std::ios::binary) << bytes;
  }
  std::string cmd = "cd '" + src.string() + "' && zip -9 -r -q '" +
                    b.m.host("C:\\HV\\APP.ZIP").string() + "' APP";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  DosRun r = b.dos("\\HV", "pkunzip -d APP c:\\");
  EXPECT_FALSE(r.failed) << r.out;
  b.expect_app_restored();
  b.m.write_file("C:\\APP\\ADDED.TXT", "added by PKZIP\r\n");
  r = b.dos("\\HV", "pkzip -uexrP APP \\APP\\*.*");
  EXPECT_FALSE(r.failed) << r.out;
  ZipView v = read_zip(b.m.host("C:\\HV\\APP.ZIP"));
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.data["APP/ADDED.TXT"], "added by PKZIP\r\n");
  EXPECT_EQ(v.data["APP/README.TXT"], app_files().at("README.TXT"));
  if (tool_installed("unzip -v >/dev/null 2>&1")) {
    EXPECT_EQ(std::system(
                  ("unzip -tq '" + b.m.host("C:\\HV\\APP.ZIP").string() + "' >/dev/null").c_str()),
              0);
  }
}

TEST(Usage, NoArgumentsShowsTheUsageScreen) {
  Box b;
  for (const char* program : {"pkzip", "pkunzip"}) {
    DosRun r = b.dos("\\", program);
    EXPECT_FALSE(r.failed);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
  }
  DosRun r = b.dos("\\", "pkzip -q X");
  EXPECT_TRUE(r.failed);
  EXPECT_NE(r.out.find("unknown option"), std::string::npos) << r.out;
}

}  // namespace
