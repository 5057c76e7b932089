// A folder brought in from the host (hvdos import) keeps its host names through every
// HV cycle: zipped away and unzipped again, or split over a disk set and restored,
// lower-case names, long names behind their aliases and the folder's own name come
// back as the host had them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Bytes that no zipfile packs smaller.
std::string noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// A host folder by host name ("/" between) with each file's bytes, "<dir>" for a
// directory; the platform's bookkeeping and HV's command word file left out.
std::map<std::string, std::string> host_tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(folder)) return tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".hvdos-", 0) == 0 || name == "MINI.TGT") continue;
    tree[fs::relative(it->path(), folder).string()] =
        it->is_directory() ? std::string("<dir>") : slurp(it->path());
  }
  return tree;
}

std::string names_of(const std::map<std::string, std::string>& tree) {
  std::string s;
  for (const auto& [name, bytes] : tree) s += name + " (" + std::to_string(bytes.size()) + ")\n";
  return s;
}

// Runs `line` on the machine through a batch file; the run's screen for messages.
RunResult run_batch(Machine& m, const std::string& lines, const std::string& keys = "") {
  m.write_file("C:\\HNT.BAT", "@ECHO OFF\r\n" + lines + "CD\r\n");
  return m.run("HNT", keys);
}

struct Cycle {
  const char* name;
  // Takes C:\MINI away and brings it back; fails the test when a step does.
  std::function<void(Machine&)> run;
};

std::ostream& operator<<(std::ostream& out, const Cycle& c) {
  return out << c.name;
}

// The keys the splitter takes (and ignores) from a key script: one after each
// 40960-byte block it copies and one after the read that finds the end.
std::string taken_by_split(size_t zip_bytes) {
  return std::string(zip_bytes / 40960 + (zip_bytes % 40960 ? 2 : 1), '-');
}

const Cycle cycles[] = {
    {"HvZipThenUnzip",
     [](Machine& m) {
       ASSERT_EQ(run_hv(m, "MINI = NONE").exit_code, 0);
       RunResult zipped = run_hv(m, "MINI", "1");
       ASSERT_TRUE(m.exists("C:\\HV\\MINI.ZIP")) << shown(zipped);
       ASSERT_FALSE(fs::exists(m.drive('C') / "mini")) << shown(zipped);
       RunResult unzipped = run_hv(m, "MINI", "32");  // UNZIP, and keep the zipfile
       ASSERT_EQ(end_position(unzipped), "C:\\MINI") << shown(unzipped);
     }},
    {"SplitOverADiskSetThenRestore",
     [](Machine& m) {
       // As HV zips a directory away, then SPLIT/MOVE onto the disk in A: and RESTORE.
       RunResult zipped =
           run_batch(m, "CD \\HV\r\nPKZIP -uexmrP MINI \\MINI\\*.* >NUL\r\nRD \\MINI\r\n");
       ASSERT_FALSE(fs::exists(m.drive('C') / "mini")) << shown(zipped);
       const size_t zip_bytes = m.read_file("C:\\HV\\MINI.ZIP").size();
       ASSERT_GE(zip_bytes, 327680u);
       ASSERT_LE(zip_bytes, 4u * 327680);  // one disk holds the set
       m.list_host_program("C:\\HV\\HVSET.EXE", "hv-disksets");
       RunResult split =
           run_batch(m, "HVSET SPLITMOVE MINI A:\r\n", taken_by_split(zip_bytes) + "x");
       ASSERT_EQ(count_lines(split, "Remove disk from drive bay"), 1) << shown(split);
       ASSERT_FALSE(m.exists("C:\\HV\\MINI.ZIP"));
       ASSERT_EQ(m.hvdos({"disk", "A", "1"}).exit_code, 0);
       RunResult restored = run_batch(m, "HVSET RESTORE MINI A:\r\n", "1x3");
       ASSERT_EQ(count_lines(restored, "Restoring..."), 1) << shown(restored);
     }},
};

class HostNames : public testing::TestWithParam<Cycle> {};

TEST_P(HostNames, ComeBackThroughTheCycle) {
  Machine m;
  const fs::path source = m.folder() / "host" / "mini";
  spit(source / "readme.txt", "read me\r\n");
  spit(source / "sub" / "longfilename.txt", "a long name\r\n");
  spit(source / "Long Dir Name" / "inner.txt", "inside a long directory name\r\n");
  spit(source / "Long Dir Name" / "Deeper Still" / "Notes Of The Day.text", "deeper\r\n");
  spit(source / "TopLongName.txt", "top\r\n");
  spit(source / "Mixed.Case", "mixed\r\n");
  spit(source / "Big Data File.bin", noise(700000, 5));
  RunResult imported = m.hvdos({"import", source.string()});
  ASSERT_EQ(imported.exit_code, 0) << imported.stderr_bytes;
  const auto before = host_tree(m.drive('C') / "mini");
  ASSERT_EQ(before, host_tree(source));

  GetParam().run(m);
  if (HasFatalFailure()) return;
  const auto after = host_tree(m.drive('C') / "mini");
  EXPECT_EQ(names_of(after), names_of(before));
  EXPECT_TRUE(after == before) << "the names agree, the bytes do not";
}

INSTANTIATE_TEST_SUITE_P(Imported, HostNames, testing::ValuesIn(cycles),
                         [](const testing::TestParamInfo<Cycle>& info) { return info.param.name; });

}  // namespace
}  // namespace hvtest
