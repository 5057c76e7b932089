// HV's disk sets on fake services: a zipfile split over the disks of a set in A: and
// a directory restored from them, with the splitter, XCOPY, ATTRIB, COPY /B and the
// archivers played by the test as the manager relies on them, and Ctrl-F4 ("~" in a
// key script) putting the next disk in. The decision order and the failure paths:
// the sizes a split takes or refuses, a copy that was stopped, a split that ended
// early, a disk left out of a restore, a set whose zipfile is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "manager/disk_sets.h"
#include "manager/splitfile_set.h"
#include "tests/manager/fake_services.h"

namespace hvtest {
namespace {

using hv::Ending;
using FakeRun = FakeServices::Run;

bool shows_line_starting(const FakeServices& s, const std::string& start) {
  const auto lines = lines_of(s.screen);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.starts_with(start); });
}

// Bytes that differ from one zipfile to the next.
std::string bytes_of(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

int number_of(const std::string& path) {
  return hv::splitfile_number(path.substr(path.find_last_of('\\') + 1), "GAME");
}

// The splitfiles of GAME in a folder ("C:\HV"), by number.
std::map<int, std::string> pieces_in(const FakeServices& s, const std::string& folder) {
  std::map<int, std::string> pieces;
  for (const auto& [path, bytes] : s.disk.files) {
    if (path.substr(0, path.find_last_of('\\')) == folder && number_of(path) > 0) {
      pieces[number_of(path)] = bytes;
    }
  }
  return pieces;
}

std::string joined(const std::map<int, std::string>& pieces) {
  std::string all;
  for (const auto& [k, bytes] : pieces) all += bytes;
  return all;
}

// The application GAME, its zipfile, a set of disks in A:, and the outside programs.
struct World {
  FakeServices s;
  hv::Manager m;
  std::string zip;       // what C:\HV\GAME.ZIP holds to begin with
  std::string rezipped;  // what PKZIP's move makes of C:\GAME after a run
  std::vector<std::map<std::string, std::string>> disks{{}};  // by name in the root
  size_t disk_in = 0;
  int64_t capacity = 1457664;
  uint16_t xcopy_stops_after = 0;  // XCOPY stopped (Ctrl-C) after this many files; 0: not

  explicit World(size_t zip_bytes) : zip(bytes_of(zip_bytes, 7)), rezipped(bytes_of(700000, 9)) {
    m.parameters = {"GAME"};
    m.free_c = "100000000";
    m.drive = "A:";
    s.add_file("C:\\HV\\GAME.ZIP", zip);
    s.change_directory("\\HV");  // where the floppy menus hand over
    s.next_disk = [this](FakeServices&) { change_disk(); };
    install();
  }

  // The disk in A: as the fake's files under A:\.
  void save_disk() {
    auto& disk = disks[disk_in];
    disk.clear();
    for (const auto& [path, bytes] : s.disk.files) {
      if (path.starts_with("A:\\")) disk[path.substr(3)] = bytes;
    }
    if (!disks.back().empty()) disks.emplace_back();
  }
  void load_disk() {
    for (auto it = s.disk.files.begin(); it != s.disk.files.end();) {
      it = it->first.starts_with("A:\\") ? s.disk.files.erase(it) : std::next(it);
    }
    for (const auto& [name, bytes] : disks[disk_in]) s.disk.files["A:\\" + name] = bytes;
  }
  void change_disk() {
    save_disk();
    disk_in = (disk_in + 1) % disks.size();
    load_disk();
  }
  // Puts in a set of disks as the split of `zip` over them left it: 4 splitfiles each.
  void put_set(const std::string& bytes) {
    disks.clear();
    int k = 1;
    for (size_t at = 0;; at += hv::splitfile_bytes, ++k) {
      if ((k - 1) % 4 == 0) disks.emplace_back();
      disks.back()["GAME." + std::to_string(k)] =
          bytes.substr(std::min(at, bytes.size()), hv::splitfile_bytes);
      if (at + hv::splitfile_bytes > bytes.size()) break;
    }
    disks.emplace_back();
    disk_in = 0;
    load_disk();
  }
  std::map<int, std::string> set_on_disks() {
    save_disk();
    std::map<int, std::string> all;
    for (const auto& disk : disks) {
      for (const auto& [name, bytes] : disk) {
        if (number_of(name) > 0) all[number_of(name)] = bytes;
      }
    }
    return all;
  }
  int64_t used() const {
    int64_t sum = 0;
    for (const auto& [path, bytes] : s.disk.files) {
      if (path.starts_with("A:\\")) sum += static_cast<int64_t>(bytes.size());
    }
    return sum;
  }

  void install() {
    // hvsplit NAME.zip /s327680 /l: 327680-byte pieces; sources below 81920 refused.
    s.programs["HVSPLIT"] = [](FakeServices& f, const FakeRun& run) -> uint16_t {
      const std::string source = f.full(words_of(run.arguments)[0]);
      const std::string bytes = f.disk.files[source];
      if (bytes.size() < 81920) return 0;
      const std::string base = source.substr(0, source.find('.'));
      for (size_t at = 0, k = 1;; at += hv::splitfile_bytes, ++k) {
        f.add_file(base + "." + std::to_string(k),
                   bytes.substr(std::min(at, bytes.size()), hv::splitfile_bytes));
        if (at + hv::splitfile_bytes > bytes.size()) break;
      }
      return 0;
    };
    s.programs["ATTRIB"] = [](FakeServices& f, const FakeRun& run) -> uint16_t {
      const auto w = words_of(run.arguments);
      for (const auto& e : f.list_files(w[1])) {
        const std::string path =
            f.full(w[1]).substr(0, f.full(w[1]).find_last_of('\\') + 1) + e.name;
        if (w[0] == "+a") f.disk.attributes[path] |= hv::archive_attribute;
        if (w[0] == "-a") f.disk.attributes[path] &= ~hv::archive_attribute;
      }
      return 0;
    };
    s.programs["XCOPY"] = [this](FakeServices& f, const FakeRun& run) -> uint16_t {
      const auto w = words_of(run.arguments);
      if (w.size() == 2) {  // a disk gathered into C:\NAME
        f.copy_files(w[0], w[1]);
        return 0;
      }
      // NAME.?? A:\ /m: the marked splitfiles in directory (numeric) order while they fit.
      std::vector<std::string> marked;
      for (const auto& e : f.list_files(w[0])) {
        if (e.attributes & hv::archive_attribute) marked.push_back(f.full(e.name));
      }
      std::sort(marked.begin(), marked.end(),
                [](const auto& a, const auto& b) { return number_of(a) < number_of(b); });
      int copied = 0;
      for (const std::string& path : marked) {
        if (xcopy_stops_after != 0 && copied == xcopy_stops_after) return 2;
        // The file it replaces is gone first, as DOS truncates it.
        const std::string target = "A:\\" + path.substr(path.find_last_of('\\') + 1);
        f.disk.files.erase(target);
        if (used() + static_cast<int64_t>(f.disk.files[path].size()) > capacity) return 4;
        f.disk.files[target] = f.disk.files[path];
        f.disk.attributes[path] &= ~hv::archive_attribute;
        ++copied;
      }
      return 0;
    };
    s.programs["COMMAND"] = [](FakeServices& f, const FakeRun& run) -> uint16_t {
      const auto w = words_of(run.arguments);  // /C copy /b GAME.0 + GAME.?? TARGET
      if (w.size() == 7 && w[1] == "copy") {
        std::vector<hv::FileEntry> sources = f.list_files(w[5]);
        std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
          return number_of(a.name) < number_of(b.name);
        });
        if (sources.empty()) return 0;
        std::string all;
        for (const auto& e : sources) all += f.disk.files[f.full(e.name)];
        f.add_file(w[6], all);
      }
      return 0;
    };
    // PKUNZIP knows the two zipfiles of GAME (anything else is damaged) and brings back
    // C:\GAME; PKZIP's move makes the second of them.
    s.archivers.stored = {{"GAME\\GAME.BAT", "@echo off\r\nplay\r\n"},
                          {"GAME\\SUB\\LEVEL.DAT", "level"}};
    s.archivers.readable = {zip, rezipped};
    s.archivers.zipfile_bytes = rezipped;
    s.use_archivers();
  }
};

// ---------------------------------------------------------------- split

struct SizeCase {
  const char* label;
  size_t zip_bytes;
  bool split;                  // a set is written
  std::vector<int64_t> sizes;  // the splitfiles on the disks
  const char* screen;          // a line the run shows
};

TEST(DiskSets, ZipfileSizes) {
  const SizeCase cases[] = {
      {"1,000,000 bytes",
       1000000,
       true,
       {327680, 327680, 327680, 16960},
       "Splitfiles will be moved to A:...have disks available"},
      {"exactly 327680 bytes",
       327680,
       true,
       {327680, 0},
       "Splitfiles will be moved to A:...have disks available"},
      {"one splitfile only", 200000, false, {}, "Zipfile must be at least 327680 bytes"},
      {"below the splitter's minimum", 81919, false, {}, "Zipfile must be at least 327680 bytes"},
      {"NAME.100 and on",
       99 * 327680,
       false,
       {},
       "Zipfile is too large to split: a set holds at most 99 splitfiles"},
  };
  for (const auto& c : cases) {
    for (bool move : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (move ? ", SPLIT/MOVE" : ", SPLIT/BACKUP"));
      World w(c.zip_bytes);
      // A zipfile that is not split goes back to the floppy menus: 5 is their QUIT.
      w.s.type("xxxxx5");
      const Ending e = move ? hv::split_move_flow(w.m, w.s) : hv::split_backup_flow(w.m, w.s);
      EXPECT_EQ(e, Ending::finished);
      EXPECT_EQ(count_of(w.s, c.screen), 1) << w.s.screen;
      const auto set = w.set_on_disks();
      std::vector<int64_t> sizes;
      for (const auto& [k, bytes] : set) sizes.push_back(static_cast<int64_t>(bytes.size()));
      EXPECT_EQ(sizes, c.sizes);
      if (c.split) {
        EXPECT_TRUE(joined(set) == w.zip);
      }
      EXPECT_TRUE(pieces_in(w.s, "C:\\HV").empty());
      // The zipfile goes only with a set written by SPLIT/MOVE.
      EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), c.split && move ? 0u : 1u);
      if (!c.split) {
        EXPECT_FALSE(w.s.ran("xcopy GAME.?? A:\\ /m"));
      }
      EXPECT_EQ(w.s.ran("hvsplit GAME.zip /s327680 /l"), c.zip_bytes < 99 * 327680);
    }
  }
}

TEST(DiskSets, SetOverThreeDisks) {
  World w(3000000);  // GAME.1 to GAME.10: four to a disk
  w.s.type("x~x~x");
  EXPECT_EQ(hv::split_move_flow(w.m, w.s), Ending::finished);
  w.save_disk();
  std::vector<std::vector<int>> numbers;
  for (const auto& disk : w.disks) {
    if (disk.empty()) continue;
    numbers.emplace_back();
    for (const auto& [name, bytes] : disk) numbers.back().push_back(number_of(name));
    std::sort(numbers.back().begin(), numbers.back().end());
  }
  EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
  EXPECT_TRUE(joined(w.set_on_disks()) == w.zip);
  EXPECT_EQ(count_of(w.s, "Insert next disk"), 2);
  EXPECT_EQ(count_of(w.s, "Remove disk from drive bay"), 1);
  EXPECT_TRUE(pieces_in(w.s, "C:\\HV").empty());
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), 0u);
}

TEST(DiskSets, SplitTakesOnlyItsOwnSplitfiles) {
  World w(1000000);
  w.s.add_file("C:\\HV\\GAME.7", "a piece of a longer, older set");
  w.s.add_file("C:\\HV\\GAME.TX", "the user's notes");
  w.s.add_file("C:\\HV\\GAME", "the user's file without extension");
  w.s.type("x");
  EXPECT_EQ(hv::split_move_flow(w.m, w.s), Ending::finished);
  const auto set = w.set_on_disks();
  EXPECT_EQ(set.count(7), 0u);
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(joined(set) == w.zip);
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.TX"), 1u);
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME"), 1u);
}

// XCOPY stopped by Ctrl-C ends below the full-disk threshold: what is on no disk yet
// must stay, since with SPLIT/MOVE the zipfile is gone.
TEST(DiskSets, StoppedCopyKeepsTheSplitfiles) {
  for (bool move : {true, false}) {
    SCOPED_TRACE(move ? "SPLIT/MOVE" : "SPLIT/BACKUP");
    World w(1000000);
    w.xcopy_stops_after = 2;
    w.s.type("xx");
    const Ending e = move ? hv::split_move_flow(w.m, w.s) : hv::split_backup_flow(w.m, w.s);
    EXPECT_EQ(e, Ending::finished);
    EXPECT_EQ(count_of(w.s, "The copy was stopped: GAME.3 to GAME.4 are on no disk yet"), 1)
        << w.s.screen;
    EXPECT_TRUE(joined(pieces_in(w.s, "C:\\HV")) == w.zip);
    EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), move ? 0u : 1u);
    EXPECT_EQ(count_of(w.s, "Remove disk from drive bay"), 1);
  }
}

// A splitter that ended early (C: full) leaves the splitfiles it made: they are not
// the zipfile, which stays.
TEST(DiskSets, ShortSplitKeepsTheZipfile) {
  World w(1000000);
  w.s.programs["HVSPLIT"] = [](FakeServices& f, const FakeRun&) -> uint16_t {
    f.add_file("C:\\HV\\GAME.1", std::string(327680, 'a'));
    f.add_file("C:\\HV\\GAME.2", std::string(1000, 'b'));
    return 0;
  };
  w.s.type("x5");  // the key wait, then QUIT at the floppy menus
  EXPECT_EQ(hv::split_move_flow(w.m, w.s), Ending::finished);
  EXPECT_EQ(count_of(w.s, "The split failed: the splitfiles do not hold the whole zipfile"), 1);
  EXPECT_TRUE(w.s.disk.files["C:\\HV\\GAME.ZIP"] == w.zip);
  EXPECT_TRUE(pieces_in(w.s, "C:\\HV").empty());
  EXPECT_FALSE(w.s.ran("xcopy GAME.?? A:\\ /m"));
}

TEST(DiskSets, KeysEndingAtAPromptEndTheRun) {
  World w(3000000);
  w.s.type("x");  // no key left at the next-disk prompt
  EXPECT_EQ(hv::split_move_flow(w.m, w.s), Ending::broken);
  EXPECT_EQ(count_of(w.s, "Insert next disk"), 1);
  EXPECT_EQ(pieces_in(w.s, "C:\\HV").size(), 10u);  // the only copy of the zipfile
}

// ---------------------------------------------------------------- restore

struct Restored {
  World w;
  explicit Restored(size_t bytes) : w(bytes) {
    w.s.disk.files.erase("C:\\HV\\GAME.ZIP");
    w.s.disk.attributes.erase("C:\\HV\\GAME.ZIP");
    w.put_set(w.zip);
  }
};

TEST(DiskSets, RestoreThreeDisks) {
  Restored r(3000000);
  World& w = r.w;
  w.s.type("1x~1x~1x3");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
  EXPECT_EQ(w.s.disk.files["C:\\GAME\\SUB\\LEVEL.DAT"], "level");
  EXPECT_TRUE(pieces_in(w.s, "C:\\GAME").empty());
  EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\GAME.ZIP"), 0u);
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), 0u);
  EXPECT_TRUE(w.s.ran("xcopy A:\\GAME.?? \\GAME"));
  EXPECT_TRUE(w.s.ran("command /C copy /b GAME.0 + GAME.?? GAME.zip"));
  EXPECT_TRUE(w.s.ran("pkunzip -t GAME"));
  EXPECT_EQ(count_of(w.s, " 327680 bytes X number of splitfiles to COPY to C:"), 1);
  EXPECT_EQ(count_of(w.s, " Insert next disk, then press 1"), 3);
  EXPECT_EQ(count_of(w.s, "Remove disk from drive bay"), 1);
  EXPECT_EQ(w.set_on_disks().size(), 10u);  // the disks are only read
}

struct LeftOutCase {
  const char* label;
  const char* keys;   // up to RESTORE
  const char* fault;  // what the screen says
  const char* then;   // the keys that copy the missing disk and RESTORE again
};

// A disk left out (or not copied at all) is found by the test of the joined zipfile
// before anything is deleted; the next-disk menu then takes the missing disk.
TEST(DiskSets, DiskLeftOut) {
  const LeftOutCase cases[] = {
      {"the middle disk", "1x~~1x3", "the disk after the one holding GAME.4 was not copied",
       "x~~~1x3"},
      {"the last disk", "1x~1x3", "Splitfile GAME.8, the last one copied, is a full one:", "x~1x3"},
      {"the first disk", "~1x~1x3", "Splitfiles GAME.1 to GAME.4 are missing:", "x~~1x3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Restored r(3000000);
    World& w = r.w;
    // The splitfile menu is drawn from the first disk; the "~" before its key has
    // changed the disk while the menu waited.
    w.s.type(c.keys);
    w.s.type(c.then);
    EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
    EXPECT_EQ(count_of(w.s, c.fault), 1) << w.s.screen;
    EXPECT_EQ(count_of(w.s,
                       "The splitfiles do not make a whole zipfile: nothing was restored or "
                       "deleted"),
              1);
    // The first RESTORE unzipped nothing; the second, with every disk, did.
    EXPECT_EQ(std::count_if(w.s.runs.begin(), w.s.runs.end(),
                            [](const FakeRun& run) { return run.line() == "pkunzip -t GAME"; }),
              2);
    EXPECT_EQ(w.s.disk.files["C:\\GAME\\SUB\\LEVEL.DAT"], "level");
    EXPECT_TRUE(pieces_in(w.s, "C:\\GAME").empty());
  }
}

TEST(DiskSets, DamagedSetIsNeitherRestoredNorWrittenOver) {
  for (char choice : {'3', '4'}) {
    SCOPED_TRACE(std::string("choice ") + choice);
    Restored r(1000000);
    World& w = r.w;
    w.disks[0]["GAME.2"][100] ^= 1;  // one byte of one splitfile
    w.load_disk();
    w.s.type(std::string("1x") + choice);
    EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::broken);  // keys end at the menu
    EXPECT_EQ(count_of(w.s, "All splitfiles are there, but the zipfile they make is damaged:"), 1);
    EXPECT_EQ(pieces_in(w.s, "C:\\GAME").size(), 4u);
    EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\GAME.BAT"), 0u);
    EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), 0u);
    EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\GAME.ZIP"), 0u);
    EXPECT_FALSE(w.s.ran("GAME"));
    EXPECT_TRUE(joined(w.set_on_disks()) != w.rezipped);
  }
}

TEST(DiskSets, RestoreBeforeAnyCopy) {
  Restored r(1000000);
  World& w = r.w;
  w.s.type("~1x3");  // the empty disk put in before COPY disk #1
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::broken);
  EXPECT_EQ(
      count_of(w.s, "No splitfile of GAME has been copied to C:\\GAME yet: nothing to RESTORE"), 1)
      << w.s.screen;
  EXPECT_FALSE(w.s.ran("pkunzip -t GAME"));
}

TEST(DiskSets, DisplayBytesNeeded) {
  Restored r(3000000);
  World& w = r.w;
  w.s.programs["FIND"] = [](FakeServices& f, const FakeRun& run) -> uint16_t {
    f.write_text("found in " + f.read_text(words_of(run.arguments)[1]) + "\n\r");
    return 0;
  };
  const auto dir = w.s.programs["COMMAND"];
  w.s.programs["COMMAND"] = [dir](FakeServices& f, const FakeRun& run) -> uint16_t {
    if (run.arguments == " /C dir GAME.??") {
      f.write_text(std::to_string(f.list_files("GAME.??").size()) + " file(s) " +
                   f.size_sum("GAME.??") + " bytes");
    }
    return dir(f, run);
  };
  w.s.type("1x~1x2x");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::broken);
  EXPECT_EQ(count_of(w.s, "found in 8 file(s) 2621440 bytes"), 1) << w.s.screen;
  EXPECT_EQ(count_of(w.s, "                    bytes X 2 to RESTORE"), 1);
  EXPECT_EQ(count_of(w.s, " Insert next disk, then press 1"), 3);  // back to the menu
  EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\#"), 0u);
  EXPECT_EQ(pieces_in(w.s, "C:\\GAME").size(), 8u);
}

TEST(DiskSets, RunThenRezipWritesANewSet) {
  Restored r(3000000);
  World& w = r.w;
  // Two disks gathered, RUN; the application runs, the rezip asks for disk #1 (the
  // third disk is in: Ctrl-F4 twice brings the first back).
  w.s.type(
      "1x~1x~1x4~~x"
      "x~x");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
  EXPECT_TRUE(w.s.ran("GAME"));
  EXPECT_TRUE(w.s.ran("pkunzip -t \\hv\\GAME"));
  EXPECT_TRUE(w.s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
  EXPECT_EQ(count_of(w.s, "Insert disk containing GAME.1"), 1);
  const auto set = w.set_on_disks();
  std::map<int, std::string> first_three(set.begin(), std::next(set.begin(), 3));
  EXPECT_TRUE(joined(first_three) == w.rezipped);
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), 0u);
  EXPECT_TRUE(pieces_in(w.s, "C:\\HV").empty());
  EXPECT_TRUE(pieces_in(w.s, "C:\\GAME").empty());
}

TEST(DiskSets, RunWithoutCommandWord) {
  Restored r(1000000);
  World& w = r.w;
  const auto unzip = w.s.programs["PKUNZIP"];
  w.s.programs["PKUNZIP"] = [unzip](FakeServices& f, const FakeRun& run) -> uint16_t {
    const uint16_t word = unzip(f, run);
    if (run.arguments.starts_with(" -d")) f.add_file("C:\\GAME\\GAME.TGT", "");
    return word;
  };
  w.s.type("1x4");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
  EXPECT_FALSE(w.s.ran("GAME"));
  EXPECT_EQ(w.s.disk.files.count("C:\\HV\\GAME.ZIP"), 0u);
  EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\SUB\\LEVEL.DAT"), 1u);
  const auto lines = lines_of(w.s.screen);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(page_picture(std::vector<std::string>(lines.end() - 4, lines.end())), R"(
Remove disk from drive bay|
\a|
Command word: NONE|
|
)") << w.s.screen;
}

TEST(DiskSets, RezipOntoADiskThatIsNotTheFirst) {
  World w(1000000);
  w.s.disk.files.erase("C:\\HV\\GAME.ZIP");
  w.s.add_file("C:\\GAME\\GAME.BAT", "@echo off\r\nplay\r\n");
  w.s.change_directory("\\GAME");
  w.s.type("x");
  EXPECT_EQ(hv::rezip_entry(w.m, w.s), Ending::finished);
  EXPECT_EQ(count_of(w.s, " Zipfile or splitfile not found on disk"), 1);
  EXPECT_TRUE(w.s.disk.files["C:\\HV\\GAME.ZIP"] == w.rezipped);
  EXPECT_FALSE(w.s.ran("hvsplit GAME.zip /s327680 /l"));
}

TEST(DiskSets, FailedRezipLeavesTheOldSet) {
  Restored r(1000000);
  World& w = r.w;
  const auto zip = w.s.programs["PKZIP"];
  w.s.programs["PKZIP"] = [zip](FakeServices& f, const FakeRun& run) -> uint16_t {
    return run.arguments.starts_with(" -uexmrP") ? 4 : zip(f, run);
  };
  w.s.type("1x4x");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
  EXPECT_TRUE(shows_line_starting(w.s, "Zip failed: the files stay in C:\\GAME"));
  EXPECT_TRUE(joined(w.set_on_disks()) == w.zip);
  EXPECT_FALSE(w.s.ran("hvsplit GAME.zip /s327680 /l"));
  EXPECT_EQ(w.s.disk.files.count("C:\\GAME\\SUB\\LEVEL.DAT"), 1u);
}

}  // namespace
}  // namespace hvtest

namespace hvtest {
namespace {

// A new set written over a longer old one: the old set's splitfiles past the new
// set's end go from the last disk, so that a restore of the new set does not take
// them; the other files of the disk stay.
TEST(DiskSets, NewSetOverALongerOne) {
  World w(700000);  // GAME.1 to GAME.3
  w.disks = {{{"GAME.1", "old"},
              {"GAME.2", "old"},
              {"GAME.3", "old"},
              {"GAME.4", "old"},
              {"GAME.10", "old"},
              {"GAME.TX", "notes"},
              {"OTHER.5", "other"}},
             {}};
  w.load_disk();
  w.s.type("x");
  EXPECT_EQ(hv::split_move_flow(w.m, w.s), Ending::finished);
  const auto set = w.set_on_disks();
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(joined(set) == w.zip);
  EXPECT_EQ(w.disks[0].count("GAME.TX"), 1u);
  EXPECT_EQ(w.disks[0].count("OTHER.5"), 1u);
}

}  // namespace
}  // namespace hvtest

namespace hvtest {
namespace {

// PKUNZIP failing after the test passed (C: filled up): the joined zipfile is then the
// one whole copy on C: and stays; nothing is run.
TEST(DiskSets, FailedUnzipKeepsTheJoinedZipfile) {
  const struct {
    char choice;
    const char* zipfile;
    const char* line;
  } cases[] = {
      {'3', "C:\\GAME\\GAME.ZIP", "Unzip failed: the zipfile C:\\GAME\\GAME.ZIP was kept"},
      {'4', "C:\\HV\\GAME.ZIP",
       "Unzip failed: nothing was run, the zipfile C:\\HV\\GAME.ZIP was kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("choice ") + c.choice);
    Restored r(1000000);
    World& w = r.w;
    const auto unzip = w.s.programs["PKUNZIP"];
    w.s.programs["PKUNZIP"] = [unzip](FakeServices& f, const FakeRun& run) -> uint16_t {
      return run.arguments.starts_with(" -d") ? 3 : unzip(f, run);
    };
    w.s.type(std::string("1x") + c.choice);
    EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::finished);
    EXPECT_EQ(count_of(w.s, c.line), 1) << w.s.screen;
    EXPECT_TRUE(w.s.disk.files[c.zipfile] == w.zip);
    EXPECT_FALSE(w.s.ran("GAME"));
    EXPECT_FALSE(w.s.ran("pkzip -uexmrP GAME \\GAME\\*.*"));
  }
}

// RUN joins into C:\HV\NAME.ZIP: a zipfile already there is not written over.
TEST(DiskSets, RunKeepsALibraryZipfile) {
  Restored r(1000000);
  World& w = r.w;
  w.s.add_file("C:\\HV\\GAME.ZIP", "another zipfile");
  w.s.type("1x4");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::broken);  // keys end at the menu
  EXPECT_EQ(count_of(w.s, "C:\\HV\\GAME.ZIP exists, and RUN would replace it:"), 1);
  EXPECT_EQ(w.s.disk.files["C:\\HV\\GAME.ZIP"], "another zipfile");
  EXPECT_EQ(pieces_in(w.s, "C:\\GAME").size(), 4u);
  EXPECT_FALSE(w.s.ran("pkunzip -t \\hv\\GAME"));
}

}  // namespace
}  // namespace hvtest

namespace hvtest {
namespace {

// A file of the disk that NAME.?? matches but that is no splitfile is copied and
// joined too: the screen names it.
TEST(DiskSets, StrangerOnTheDiskIsNamed) {
  Restored r(1000000);
  World& w = r.w;
  w.disks[0]["GAME.TX"] = "notes";
  w.load_disk();
  w.s.type("1x3");
  EXPECT_EQ(hv::restore_from_splitfiles(w.m, w.s), Ending::broken);  // keys end at the menu
  EXPECT_EQ(count_of(w.s, "GAME.TX, copied from a disk, is no splitfile but was joined too:"), 1)
      << w.s.screen;
  EXPECT_EQ(count_of(w.s, "All splitfiles are there, but the zipfile they make is damaged:"), 0);
  EXPECT_EQ(pieces_in(w.s, "C:\\GAME").size(), 4u);
}

}  // namespace
}  // namespace hvtest
