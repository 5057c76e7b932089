// PKUNZIP on a zipfile of the older methods, as a DOS application of the PKZIP 1.x years
// came: listed with each method's name, tested, and restored the way HV's UNZIP asks
// for it; one damaged entry named and the others restored.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "tests/dosutils_zip/old_method_encoders.h"
#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"
#include "ziplib/byte_stream.h"
#include "ziplib/zip_writer.h"

namespace {

using ziplib::EntryInfo;

std::string notes(size_t n) {
  std::string s;
  for (int k = 0; s.size() < n; ++k)
    s += "SETUP " + std::to_string(k % 97) + ": copy the game to your hard disk\r\n";
  s.resize(n);
  return s;
}

std::string program_bytes(size_t n) {
  std::mt19937 g(5);
  std::string s;
  while (s.size() < n)
    s += g() % 3 ? std::string(1, static_cast<char>(g() % 40)) : "\xCD\x21\xB4\x09";
  s.resize(n);
  return s;
}

struct Stored {
  std::string name;
  uint16_t method;
  uint16_t flags;
  std::string data;
  std::string packed;
};

std::vector<Stored> old_entries(const std::string& dir = "GAME") {
  using namespace testenc;
  std::vector<Stored> all;
  auto add = [&](std::string name, uint16_t method, uint16_t flags, std::string data,
                 std::string packed) {
    all.push_back({std::move(name), method, flags, std::move(data), std::move(packed)});
  };
  std::string readme = notes(9000), game = program_bytes(20000);
  add(dir + "/README.TXT", 1, 0, readme, shrink(readme));
  for (int f = 1; f <= 4; ++f) {
    std::string d = notes(3000 + 1000 * static_cast<size_t>(f));
    add(dir + "/LEVEL" + std::to_string(f) + ".DAT", static_cast<uint16_t>(1 + f), 0, d,
        reduce(d, {.factor = f}));
  }
  ImplodeOptions big{.large_window = true, .literal_tree = true};
  add(dir + "/GAME.EXE", 6, implode_flags(big), game, implode(game, big));
  add(dir + "/SUB/ORDER.FRM", 6, 0, notes(2500), implode(notes(2500), {}));
  std::vector<Token> tokens;
  for (char c : notes(100)) tokens.push_back({static_cast<uint8_t>(c), 0});
  tokens.push_back({40000, 100, true});
  std::string sound = notes(100);
  for (int k = 0; k < 40000; ++k) sound += sound[sound.size() - 100];
  add(dir + "/SOUND.VOC", 9, 0, sound, deflate64_fixed(tokens));
  return all;
}

std::string zipfile(const std::vector<Stored>& entries) {
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<EntryInfo> infos;
  for (const Stored& s : entries) {
    EntryInfo e;
    e.name = s.name;
    e.method = s.method;
    e.flags = s.flags;
    e.attributes = 0x20;
    e.size = s.data.size();
    e.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data.data()), static_cast<uInt>(s.data.size())));
    EXPECT_TRUE(w.add(e, s.packed.data(), s.packed.size()));
    infos.push_back(e);
  }
  EXPECT_TRUE(w.finish(infos));
  return out.bytes();
}

std::string dos_path(const std::string& stored) {
  std::string p = "C:\\" + stored;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Runs `line` in C:\HV; gives DOS's output and PKUNZIP's exit code (ERRORLEVEL).
std::pair<std::string, int> dos(hvtest::Machine& m, const std::string& line) {
  m.write_file("C:\\ZT.BAT",
               "@echo off\r\ncd \\HV\r\n" + line +
                   "\r\nif errorlevel 2 echo EXIT-2\r\nif errorlevel 1 echo EXIT-1\r\n");
  auto r = m.run("ZT", "", false);
  std::string out = r.stdout_bytes + r.stderr_bytes;
  int code = out.find("EXIT-2") != std::string::npos   ? 2
             : out.find("EXIT-1") != std::string::npos ? 1
                                                       : 0;
  return {out, code};
}

TEST(OldMethods, ListedTestedAndRestoredByteForByte) {
  hvtest::Machine m;
  const std::vector<Stored> entries = old_entries();
  m.write_file("C:\\HV\\GAME.ZIP", zipfile(entries));

  auto [listing, listed] = dos(m, "pkunzip -v GAME");
  EXPECT_EQ(listed, 0) << listing;
  for (const char* method :
       {"Shrunk", "Reduce1", "Reduce2", "Reduce3", "Reduce4", "Implode", "DeflatE"})
    EXPECT_NE(listing.find(method), std::string::npos) << method << " in\n" << listing;

  auto [tested, test_code] = dos(m, "pkunzip -t GAME");
  EXPECT_EQ(test_code, 0) << tested;
  EXPECT_NE(tested.find("No errors in C:\\HV\\GAME.ZIP"), std::string::npos) << tested;

  // HV's UNZIP: the application's directory from C:\HV\NAME.ZIP into C:\.
  auto [restored, code] = dos(m, "pkunzip -d GAME c:\\ GAME\\*.*");
  EXPECT_EQ(code, 0) << restored;
  for (const char* verb : {"Unshrinking: C:\\GAME\\README.TXT", "Unreducing: C:\\GAME\\LEVEL1.DAT",
                           "Exploding: C:\\GAME\\GAME.EXE", "Inflating: C:\\GAME\\SOUND.VOC"})
    EXPECT_NE(restored.find(verb), std::string::npos) << verb << " in\n" << restored;
  for (const Stored& s : entries) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(m.exists(dos_path(s.name)));
    EXPECT_TRUE(m.read_file(dos_path(s.name)) == s.data);
  }
}

TEST(OldMethods, ADamagedEntryIsNamedAndTheOthersRestored) {
  hvtest::Machine m;
  std::vector<Stored> entries = old_entries();
  // A change in the middle of the imploded program's data.
  std::string& packed = entries[5].packed;
  ASSERT_EQ(entries[5].name, "GAME/GAME.EXE");
  for (size_t k = packed.size() / 2; k < packed.size() / 2 + 8; ++k) packed[k] = '\xFF';
  m.write_file("C:\\HV\\GAME.ZIP", zipfile(entries));

  auto [tested, test_code] = dos(m, "pkunzip -t GAME");
  EXPECT_EQ(test_code, 1) << tested;
  size_t line = tested.find("Testing: GAME/GAME.EXE");
  ASSERT_NE(line, std::string::npos) << tested;
  std::string said = tested.substr(line, tested.find('\n', line) - line);
  EXPECT_TRUE(said.find("bad compressed data (Implode: ") != std::string::npos ||
              said.find("CRC error") != std::string::npos)
      << said;

  auto [restored, code] = dos(m, "pkunzip -d GAME c:\\ GAME\\*.*");
  EXPECT_EQ(code, 1) << restored;
  EXPECT_NE(restored.find("GAME/GAME.EXE"), std::string::npos) << restored;
  EXPECT_FALSE(m.exists("C:\\GAME\\GAME.EXE"));  // no half file
  for (const Stored& s : entries) {
    if (s.name == "GAME/GAME.EXE") continue;
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(m.exists(dos_path(s.name)));
    EXPECT_TRUE(m.read_file(dos_path(s.name)) == s.data);
  }
}

// HV itself: UNZIP from the zipfile menu (then NO, keep the zipfile) brings the
// application's directory back whole.
TEST(OldMethods, HvUnzipRestoresThem) {
  hvtest::Machine m;
  const std::vector<Stored> entries = old_entries("OLDGAME");
  m.write_file("C:\\HV\\OLDGAME.ZIP", zipfile(entries));
  hvtest::RunResult r = hvtest::run_hv(m, "OLDGAME", "32");
  for (const Stored& s : entries) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(m.exists(dos_path(s.name))) << hvtest::shown(r);
    EXPECT_TRUE(m.read_file(dos_path(s.name)) == s.data);
  }
  EXPECT_TRUE(m.exists("C:\\HV\\OLDGAME.ZIP"));
}

}  // namespace
