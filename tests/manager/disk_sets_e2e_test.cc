// Disk sets on a fresh machine: a zipfile larger than a floppy split over the
// 1.44 MB disks of a set in A: with Ctrl-F4 between them, and the directory restored
// from them, through the real splitter, XCOPY, ATTRIB, COPY /B, PKZIP and PKUNZIP.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

// Bytes that no zipfile packs smaller.
std::string noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// The splitfiles BIG.k of a host folder, by number.
std::map<int, std::string> pieces_in(const fs::path& folder) {
  std::map<int, std::string> pieces;
  if (!fs::exists(folder)) return pieces;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (!name.starts_with("BIG.")) continue;
    const std::string ext = name.substr(4);
    if (ext.empty() || !std::all_of(ext.begin(), ext.end(), ::isdigit)) continue;
    pieces[std::stoi(ext)] = slurp(e.path());
  }
  return pieces;
}

std::string joined(const std::map<int, std::string>& pieces) {
  std::string all;
  for (const auto& [k, bytes] : pieces) all += bytes;
  return all;
}

// The numbers of the splitfiles on each disk of A:'s set, empty disks left out.
std::vector<std::vector<int>> numbers_on_disks(const Machine& m) {
  std::vector<std::vector<int>> disks;
  for (int d = 1; fs::exists(m.folder() / "A" / ("DISK" + std::to_string(d))); ++d) {
    std::vector<int> numbers;
    for (const auto& [k, bytes] : pieces_in(m.folder() / "A" / ("DISK" + std::to_string(d))))
      numbers.push_back(k);
    if (!numbers.empty()) disks.push_back(numbers);
  }
  return disks;
}

std::string set_on_disks(const Machine& m) {
  std::map<int, std::string> all;
  for (int d = 1; fs::exists(m.folder() / "A" / ("DISK" + std::to_string(d))); ++d) {
    for (auto& [k, bytes] : pieces_in(m.folder() / "A" / ("DISK" + std::to_string(d))))
      all[k] = bytes;
  }
  return joined(all);
}

// The stored names of a zipfile held in memory.
std::vector<std::string> entries_of(const std::string& zipfile) {
  std::vector<std::string> names;
  zip_error_t error;
  zip_source_t* source = zip_source_buffer_create(zipfile.data(), zipfile.size(), 0, &error);
  zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (z == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
    names.push_back(zip_get_name(z, i, 0));
  zip_close(z);
  return names;
}

const std::string& ctrl_f4 = keys::next_disk_a;

// The keys a script must give the splitter: it takes (and ignores) a waiting key after
// each 40960-byte block it copies and after the read that finds the end, and a key
// script's keys are all waiting.
std::string taken_by_split(size_t zip_bytes) {
  return std::string(zip_bytes / 40960 + (zip_bytes % 40960 ? 2 : 1), '-');
}

// C:\BIG: 3,000,000 bytes in three files, one in a subdirectory, and its command word,
// zipped into C:\HV\BIG.ZIP (BIG.1 to BIG.10: four splitfiles to a 1.44 MB disk).
class DiskSets : public testing::Test {
 protected:
  void SetUp() override {
    tree = {{"C:\\BIG\\BIG.BAT", "@echo off\r\necho played>>C:\\BIG\\LOG.TXT\r\n"},
            {"C:\\BIG\\A.DAT", noise(1200000, 1)},
            {"C:\\BIG\\B.DAT", noise(1000000, 2)},
            {"C:\\BIG\\LEVELS\\C.DAT", noise(800000, 3)}};
    for (const auto& [path, bytes] : tree) m.write_file(path, bytes);
    m.write_file("C:\\ZIPBIG.BAT", "@ECHO OFF\r\nCD \\HV\r\nPKZIP -uexmrP BIG \\BIG\\*.* >NUL\r\n");
    const RunResult zipped = m.run("ZIPBIG");
    ASSERT_EQ(zipped.exit_code, 0) << shown(zipped);
    zip = m.read_file("C:\\HV\\BIG.ZIP");
    ASSERT_GT(zip.size(), 9u * 327680);
    ASSERT_LT(zip.size(), 10u * 327680);
    m.list_host_program("C:\\HV\\HVSET.EXE", "hv-disksets");
  }
  RunResult hvset(const std::string& args, const std::string& keys) {
    m.write_file("C:\\HVT.BAT", "@ECHO OFF\r\nHVSET " + args + "\r\nCD\r\n");
    return m.run("HVT", keys);
  }
  void put_disk(int n) {
    const RunResult r = m.hvdos({"disk", "A", std::to_string(n)});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_bytes;
  }
  // SPLIT/MOVE over three disks: a key at "Press any key when ready...", then at each
  // "Insert next disk" Ctrl-F4 and a key.
  void split_over_three(const std::string& flow = "SPLITMOVE") {
    const RunResult r =
        hvset(flow + " BIG A:", taken_by_split(zip.size()) + "x" + ctrl_f4 + "x" + ctrl_f4 + "x");
    ASSERT_EQ(count_lines(r, "Remove disk from drive bay"), 1) << shown(r);
    ASSERT_EQ(numbers_on_disks(m),
              (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
    put_disk(1);
  }
  void expect_tree_restored() {
    for (const auto& [path, bytes] : tree) {
      EXPECT_TRUE(m.read_file(path) == bytes) << path;
    }
  }

  Machine m;
  std::vector<std::pair<std::string, std::string>> tree;
  std::string zip;
};

TEST_F(DiskSets, SplitMoveThenRestore) {
  const RunResult split =
      hvset("SPLITMOVE BIG A:", taken_by_split(zip.size()) + "x" + ctrl_f4 + "x" + ctrl_f4 + "x");
  EXPECT_EQ(count_lines(split, "Splitfiles will be moved to A:...have disks available"), 1)
      << shown(split);
  EXPECT_EQ(count_lines(split, "Insert next disk"), 2);
  EXPECT_EQ(numbers_on_disks(m),
            (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
  EXPECT_TRUE(set_on_disks(m) == zip);
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.ZIP"));
  EXPECT_TRUE(pieces_in(m.host("C:\\HV")).empty());
  EXPECT_EQ(end_position(split), "C:\\");
  put_disk(1);

  // Three disks copied; the keys end at the next-disk menu, before RESTORE: what was
  // gathered is exactly the set that was split.
  const std::string three_disks = "1x" + ctrl_f4 + "1x" + ctrl_f4 + "1x";
  const RunResult gathered = hvset("RESTORE BIG A:", three_disks);
  EXPECT_EQ(count_lines(gathered, " 327680 bytes X number of splitfiles to COPY to C:"), 1)
      << shown(gathered);
  EXPECT_TRUE(joined(pieces_in(m.host("C:\\BIG"))) == zip);

  put_disk(1);
  const RunResult restored = hvset("RESTORE BIG A:", three_disks + "3");
  EXPECT_EQ(count_lines(restored, "Restoring..."), 1) << shown(restored);
  expect_tree_restored();
  EXPECT_TRUE(pieces_in(m.host("C:\\BIG")).empty());
  EXPECT_FALSE(m.exists("C:\\BIG\\BIG.ZIP"));
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.ZIP"));
  EXPECT_EQ(end_position(restored), "C:\\BIG");
  EXPECT_TRUE(set_on_disks(m) == zip);  // the disks were only read
}

TEST_F(DiskSets, SplitBackupKeepsTheZipfile) {
  split_over_three("SPLITBACKUP");
  EXPECT_TRUE(m.read_file("C:\\HV\\BIG.ZIP") == zip);
  EXPECT_TRUE(set_on_disks(m) == zip);
  EXPECT_TRUE(pieces_in(m.host("C:\\HV")).empty());
}

// Through the menus: zipfile menu 5 DRIVE A, the disk prompt, move/backup menu 3
// SPLIT/MOVE; after the too-small screen the floppy screens again, 5 QUIT.
TEST_F(DiskSets, TooSmallToSplit) {
  m.write_file("C:\\HV\\SMALL.ZIP", noise(200000, 4));
  const RunResult r = run_hv(m, "SMALL", "5x3" + taken_by_split(200000) + "x5");
  const std::vector<std::string> lines = appeared_lines(r.screen);
  const auto at = std::find(lines.begin(), lines.end(), "Zipfile must be at least 327680 bytes");
  ASSERT_NE(at, lines.end()) << shown(r);
  ASSERT_GE(lines.end() - at, 3);
  EXPECT_EQ(
      std::vector<std::string>(at, at + 3),
      (std::vector<std::string>{"Zipfile must be at least 327680 bytes", "", "Press any key..."}));
  EXPECT_EQ(std::count(at, lines.end(), " 3 SPLIT/MOVE...327680 byte splitfiles to disk"), 1);
  EXPECT_EQ(m.read_file("C:\\HV\\SMALL.ZIP").size(), 200000u);
  EXPECT_FALSE(m.exists("C:\\HV\\SMALL.1"));
  EXPECT_TRUE(numbers_on_disks(m).empty());
  EXPECT_EQ(end_position(r), "C:\\HV");
}

TEST_F(DiskSets, DiskLeftOutIsCaughtBeforeAnythingIsDeleted) {
  split_over_three();
  // Disk #2 left out: Ctrl-F4 twice after the first.
  const RunResult r = hvset("RESTORE BIG A:", "1x" + ctrl_f4 + ctrl_f4 + "1x3x");
  EXPECT_EQ(count_lines(r,
                        "The splitfiles do not make a whole zipfile: nothing was restored or "
                        "deleted"),
            1)
      << shown(r);
  EXPECT_EQ(count_lines(r, "Splitfiles BIG.5 to BIG.8 are missing:"), 1);
  EXPECT_EQ(count_lines(r, "the disk after the one holding BIG.4 was not copied"), 1);
  std::vector<int> gathered;
  for (const auto& [k, bytes] : pieces_in(m.host("C:\\BIG"))) gathered.push_back(k);
  EXPECT_EQ(gathered, (std::vector<int>{1, 2, 3, 4, 9, 10}));
  EXPECT_FALSE(m.exists("C:\\BIG\\BIG.ZIP"));
  EXPECT_FALSE(m.exists("C:\\BIG\\A.DAT"));
  EXPECT_TRUE(set_on_disks(m) == zip);
}

TEST_F(DiskSets, DisplayBytesAfterTwoDisks) {
  split_over_three();
  const RunResult r = hvset("RESTORE BIG A:", "1x" + ctrl_f4 + "1x2x");
  EXPECT_EQ(count_lines(r, "        8 file(s)      2,621,440 bytes"), 1) << shown(r);
  const std::vector<std::string> lines = appeared_lines(r.screen);
  const auto at = std::find(lines.begin(), lines.end(), "                    bytes X 2 to RESTORE");
  ASSERT_NE(at, lines.end());
  EXPECT_TRUE(std::prev(at)->ends_with(" bytes free")) << *std::prev(at);
  // Back at the next-disk menu, where the keys ended; nothing changed.
  EXPECT_EQ(count_lines(r, " 2 DISPLAY bytes needed to RESTORE"), 3);
  EXPECT_EQ(pieces_in(m.host("C:\\BIG")).size(), 8u);
  EXPECT_FALSE(m.exists("C:\\BIG\\#"));
}

TEST_F(DiskSets, RunThenRezipWritesTheNewSetOverTheSameDisks) {
  split_over_three();
  // Three disks, RUN; BIG.BAT adds LOG.TXT; the rezip asks for disk #1 (Ctrl-F4 past
  // the empty disk at the end of the set), then the new set goes over the old one.
  // The new zipfile is the old one and LOG.TXT: as many blocks for the splitter.
  const std::string keys = "1x" + ctrl_f4 + "1x" + ctrl_f4 + "1x4" + ctrl_f4 + ctrl_f4 + "x" +
                           taken_by_split(zip.size()) + "x" + ctrl_f4 + "x" + ctrl_f4 + "x";
  const RunResult r = hvset("RESTORE BIG A:", keys);
  EXPECT_EQ(count_lines(r, "Insert disk containing BIG.1"), 1) << shown(r);
  EXPECT_EQ(count_lines(r, "Remove disk from drive bay"), 1);
  const std::string fresh = set_on_disks(m);
  EXPECT_TRUE(fresh != zip);
  const std::vector<std::string> names = entries_of(fresh);
  EXPECT_NE(std::find(names.begin(), names.end(), "BIG/LOG.TXT"), names.end())
      << names.size() << " entries";
  EXPECT_NE(std::find(names.begin(), names.end(), "BIG/LEVELS/C.DAT"), names.end());
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.ZIP"));
  EXPECT_TRUE(pieces_in(m.host("C:\\HV")).empty());
  EXPECT_FALSE(m.exists("C:\\BIG\\A.DAT"));
}

// The rezip entry with the wrong disk in the drive at "Insert disk containing BIG.1":
// the not-found screen follows below the request, on the same screen, and the new
// zipfile stays in C:\HV with the old set on the disks untouched.
TEST_F(DiskSets, RezipWithTheWrongDiskShowsNotFoundBelowTheRequest) {
  split_over_three();
  const std::string keys = "1x" + ctrl_f4 + "1x" + ctrl_f4 + "1x4x";  // disk 3 stays in
  const RunResult r = hvset("RESTORE BIG A:", keys);
  const std::string last = text_after_last_clear(r.screen);
  const size_t asked = last.find("Insert disk containing BIG.1");
  const size_t told = last.find(" Zipfile or splitfile not found on disk");
  EXPECT_NE(asked, std::string::npos) << shown(r);
  EXPECT_NE(told, std::string::npos) << shown(r);
  EXPECT_LT(asked, told) << shown(r);
  EXPECT_TRUE(m.exists("C:\\HV\\BIG.ZIP"));
  EXPECT_TRUE(set_on_disks(m) == zip);
}

}  // namespace
}  // namespace hvtest

namespace hvtest {
namespace {

// The way a user goes: HV BIG's DRIVE A, the zip for the floppy, SPLIT/MOVE; later HV
// BIG finds nothing on C:, DRIVE A finds BIG.1 on the disk, and the set is restored.
// Ctrl-C at a key wait of SPLIT/MOVE, once the zipfile is gone: the screen says where
// BIG is and how to join it; the next HV BIG names the splitfiles it finds in C:\HV
// with the same command, which gives the zipfile back.
TEST_F(DiskSets, StoppedAtAKeyWaitTellsWhereTheApplicationIs) {
  const std::string split = "5x3" + taken_by_split(zip.size());
  const std::string gone =
      "C:\\HV\\BIG.ZIP is gone: BIG is in its splitfiles BIG.1 to BIG.10 in C:\\HV";
  const std::string join =
      "COPY /B BIG.0+BIG.?? BIG.ZIP in C:\\HV joins them into the zipfile again";
  struct Case {
    std::string label, keys;
    std::vector<std::string> told;
    bool zipfile_stays;
  } cases[] = {
      {"at the first key wait", split + "\x03", {gone, join}, false},
      {"at Insert next disk",
       split + "x\x03",
       {gone, "BIG.1 to BIG.4 are on the disks in A: as well", join},
       false},
      {"SPLIT/BACKUP",
       "5x4" + taken_by_split(zip.size()) + "\x03",
       {"C:\\HV\\BIG.ZIP stays; its splitfiles BIG.1 to BIG.10 stay in C:\\HV too"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [k, bytes] : pieces_in(m.host("C:\\HV"))) {
      fs::remove(m.host("C:\\HV\\BIG." + std::to_string(k)));
    }
    m.write_file("C:\\HV\\BIG.ZIP", zip);
    for (int d = 1; fs::exists(m.folder() / "A" / ("DISK" + std::to_string(d))); ++d) {
      for (const auto& [k, bytes] : pieces_in(m.folder() / "A" / ("DISK" + std::to_string(d))))
        fs::remove(m.folder() / "A" / ("DISK" + std::to_string(d)) / ("BIG." + std::to_string(k)));
    }
    put_disk(1);

    const RunResult r = run_hv(m, "BIG", c.keys);
    const std::vector<std::string> lines = appeared_lines(r.screen);
    auto at = std::find(lines.begin(), lines.end(), c.told.front());
    ASSERT_NE(at, lines.end()) << shown(r);
    ASSERT_GE(static_cast<size_t>(lines.end() - at), c.told.size());
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(c.told.size())), c.told);
    EXPECT_TRUE(joined(pieces_in(m.host("C:\\HV"))) == zip) << "all splitfiles stay";
    EXPECT_EQ(m.exists("C:\\HV\\BIG.ZIP"), c.zipfile_stays);
    if (c.zipfile_stays) continue;

    // HV BIG: the not-found menu names them (3 QUIT), and nothing of them goes.
    const RunResult again = run_hv(m, "BIG", "3");
    EXPECT_EQ(count_lines(again, " Splitfiles BIG.1 to BIG.10 found in C:\\HV:"), 1)
        << shown(again);
    EXPECT_EQ(count_lines(again, " COPY /B BIG.0+BIG.?? BIG.ZIP there joins them into the zipfile"),
              1);
    EXPECT_TRUE(joined(pieces_in(m.host("C:\\HV"))) == zip);
    // The command as told.
    m.write_file("C:\\JOIN.BAT", "@ECHO OFF\r\nCD \\HV\r\nCOPY /B BIG.0+BIG.?? BIG.ZIP > NUL\r\n");
    m.run("C:\\JOIN");
    EXPECT_TRUE(m.read_file("C:\\HV\\BIG.ZIP") == zip);
  }
}

TEST_F(DiskSets, ThroughTheMenus) {
  // Zipfile menu: 5 DRIVE A; the disk prompt; move/backup menu: 3 SPLIT/MOVE.
  const RunResult split =
      run_hv(m, "BIG", "5x3" + taken_by_split(zip.size()) + "x" + ctrl_f4 + "x" + ctrl_f4 + "x");
  EXPECT_EQ(count_lines(split, " 3 SPLIT/MOVE...327680 byte splitfiles to disk"), 1)
      << shown(split);
  EXPECT_EQ(count_lines(split, "Splitfiles will be moved to A:...have disks available"), 1);
  EXPECT_EQ(count_lines(split, "Remove disk from drive bay"), 1);
  EXPECT_EQ(numbers_on_disks(m),
            (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.ZIP"));
  EXPECT_EQ(end_position(split), "C:\\");

  // Not-found menu: 1 DRIVE A; at its disk prompt Ctrl-F4 past the set's empty disk
  // back to disk 1; the splitfile menu: 1 COPY disk #1, then the next two disks and
  // 3 RESTORE directory.
  const RunResult restored =
      run_hv(m, "BIG", "1" + ctrl_f4 + ctrl_f4 + "x1x" + ctrl_f4 + "1x" + ctrl_f4 + "1x3");
  EXPECT_EQ(count_lines(restored,
                        " Splitfiles exist on disk...copy disks IN ORDER, then RESTORE directory"),
            1)
      << shown(restored);
  expect_tree_restored();
  EXPECT_TRUE(pieces_in(m.host("C:\\BIG")).empty());
  EXPECT_FALSE(m.exists("C:\\BIG\\BIG.ZIP"));
  EXPECT_EQ(end_position(restored), "C:\\BIG");
}

}  // namespace
}  // namespace hvtest
