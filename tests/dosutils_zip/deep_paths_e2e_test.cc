// Trees reaching DOS's path limit, zipped by PKZIP and brought back by PKUNZIP and by
// HV's UNZIP on a fresh machine: every file that DOS reaches comes back where it was,
// with its bytes, its host name and its DOS name, also while several threads inflate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "ziplib/byte_stream.h"
#include "ziplib/zip_reader.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A host folder as its host names (relative, "/" between) and the bytes of each file;
// a directory maps to "<dir>". The platform's bookkeeping is left out.
std::map<std::string, std::string> host_tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().rfind(".hvdos-", 0) == 0) continue;
    std::string rel = fs::relative(it->path(), folder).string();
    tree[rel] = it->is_directory() ? std::string("<dir>") : slurp(it->path());
  }
  return tree;
}

// The entries of a zipfile: stored name -> data ("<dir>" for a directory).
std::map<std::string, std::string> zip_entries(const fs::path& zipfile) {
  std::map<std::string, std::string> out;
  ziplib::MemoryInput in(slurp(zipfile));
  auto r = ziplib::ZipReader::open(in);
  if (!r) return {{"(unreadable)", r.error()}};
  for (size_t i = 0; i < r->entries().size(); ++i) {
    std::string d;
    r->read_data(
        i, [&](const void* b, size_t n) { return d.append(static_cast<const char*>(b), n), true; });
    const std::string& name = r->entries()[i].name;
    out[name] = name.back() == '/' ? std::string("<dir>") : d;
  }
  return out;
}

std::string names_of(const std::map<std::string, std::string>& m) {
  std::string s;
  for (const auto& [name, bytes] : m) s += name + " (" + std::to_string(bytes.size()) + ")\n";
  return s;
}

// What differs between two trees (or zipfiles), one line a name: "" when none does.
std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& wanted) {
  std::string s;
  for (const auto& [name, bytes] : wanted) {
    auto it = got.find(name);
    if (it == got.end())
      s += "missing: " + name + "\n";
    else if (it->second != bytes)
      s += "other bytes: " + name + "\n";
  }
  for (const auto& [name, bytes] : got)
    if (!wanted.count(name)) s += "not wanted: " + name + "\n";
  return s;
}

// "\APP" and six directories of eight letters make a 58-character directory path; the
// last directory's name brings it to the length a case asks for.
const char* const chain[] = {"aaaaaaaa", "bbbbbbbb", "cccccccc",
                             "dddddddd", "eeeeeeee", "ffffffff"};
constexpr size_t chain_length = 4 + 6 * 9;

std::string deep_host_dir(size_t length) {
  std::string rel = "app";
  for (const char* c : chain) rel += std::string("/") + c;
  return rel + "/" + std::string(length - chain_length - 1, 'g');
}

std::string dos_of(std::string host_rel) {
  for (char& c : host_rel) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return "\\" + host_rel;
}

struct Tree {
  const char* name;
  size_t deep_length;  // the path of the deepest directory after the drive
  bool reached;        // DOS reaches it (and so PKZIP stores it)
};

std::ostream& operator<<(std::ostream& out, const Tree& t) {
  return out << t.name;
}

// C:\APP on the host, as an import brings it: two files of 6 MB and thirty small ones
// (so that PKUNZIP inflates on several threads), a file "B" in the 58-character
// directory, and in the deepest directory a file under the longest 8.3 name, a
// lower-case one and one that shows under an alias.
class DeepTree : public testing::TestWithParam<Tree> {
 protected:
  void SetUp() override {
    const fs::path c = m.drive('C');
    spit(c / "app" / "big1.dat", random_bytes(6 << 20, 1));
    spit(c / "app" / "BIG2.DAT", random_bytes(6 << 20, 2));
    for (int i = 0; i < 30; ++i)
      spit(c / "app" / "many" / ("file" + std::to_string(i) + ".txt"),
           "small " + std::to_string(i));
    std::string at58 = "app";
    for (const char* d : chain) at58 += std::string("/") + d;
    spit(c / at58 / "B", "the file B\r\n");
    deep = deep_host_dir(GetParam().deep_length);
    spit(c / deep / "FILENAME.TXT", "at the end of the deepest path\r\n");
    spit(c / deep / "notes.txt", "lower case\r\n");
    spit(c / deep / "A long name.text", "an alias\r\n");
    before = host_tree(c / "app");
  }

  // Moves C:\APP into C:\HV\APP.ZIP as HV does, the removals through DOS.
  hvtest::RunResult zip_app() {
    m.write_file("C:\\Z.BAT", "@echo off\r\npkzip -uexmrP C:\\HV\\APP.ZIP C:\\APP\\*.*\r\n");
    return m.run("Z", "", false);
  }

  // What is on C: is what was there, by host name and bytes; and DOS names the same
  // files as before: a new zipfile of the tree holds the entries the first one held.
  void expect_app_as_before(const std::map<std::string, std::string>& first_zip) {
    EXPECT_EQ(differences(host_tree(m.drive('C') / "app"), before), "");
    m.write_file("C:\\Y.BAT", "@echo off\r\npkzip -rP C:\\HV\\AGAIN.ZIP C:\\APP\\*.*\r\n");
    m.run("Y", "", false);
    auto again = zip_entries(m.host("C:\\HV\\AGAIN.ZIP"));
    EXPECT_EQ(differences(again, first_zip), "");
  }

  hvtest::Machine m;
  std::string deep;
  std::map<std::string, std::string> before;
};

TEST_P(DeepTree, PkunzipRestoresWhatPkzipStored) {
  const Tree& t = GetParam();
  hvtest::RunResult zipped = zip_app();
  const std::string out = zipped.stdout_bytes;
  const std::string refused = "PKZIP: C:" + dos_of(deep) +
                              "\\ left out: its path is longer than the 64 characters DOS "
                              "allows; nothing in it is stored";
  auto entries = zip_entries(m.host("C:\\HV\\APP.ZIP"));
  std::string stored_deep = dos_of(deep).substr(1) + "\\";
  for (char& c : stored_deep)
    if (c == '\\') c = '/';
  if (t.reached) {
    EXPECT_EQ(zipped.exit_code, 0) << out;
    EXPECT_EQ(out.find("left out"), std::string::npos) << out;
    EXPECT_EQ(entries.count(stored_deep + "FILENAME.TXT"), 1u) << names_of(entries);
  } else {
    EXPECT_NE(zipped.exit_code, 0) << out;
    EXPECT_NE(out.find(refused), std::string::npos) << out;
    for (const auto& [name, bytes] : entries)
      EXPECT_NE(name.rfind(stored_deep, 0), 0u) << name << " was stored";
  }
  EXPECT_EQ(entries.count("APP/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/B"), 1u);

  m.write_file("C:\\U.BAT", "@echo off\r\npkunzip -d C:\\HV\\APP.ZIP C:\\\r\n");
  hvtest::RunResult unzipped = m.run("U", "", false);
  EXPECT_EQ(unzipped.exit_code, 0) << unzipped.stdout_bytes;
  EXPECT_EQ(unzipped.stdout_bytes.find("PKUNZIP:"), std::string::npos) << unzipped.stdout_bytes;
  expect_app_as_before(entries);
}

// HV zips a directory that DOS reaches whole.
class DeepTreeThroughHv : public DeepTree {};

TEST_P(DeepTreeThroughHv, HvUnzipRestoresWhatHvZipped) {
  ASSERT_EQ(m.run("HV APP = NONE").exit_code, 0);
  hvtest::RunResult zipped = m.run("HV APP", "1");
  ASSERT_FALSE(fs::exists(m.drive('C') / "app")) << hvtest::text_after_last_clear(zipped.screen);
  auto entries = zip_entries(m.host("C:\\HV\\APP.ZIP"));
  hvtest::RunResult unzipped = m.run("HV APP", "3");
  const std::string screen = hvtest::text_after_last_clear(unzipped.screen);
  EXPECT_EQ(screen.find("Unzip failed"), std::string::npos) << screen;
  before.erase("APP.TGT");  // HV APP = NONE declared it
  auto now = host_tree(m.drive('C') / "app");
  now.erase("APP.TGT");
  EXPECT_EQ(differences(now, before), "");
}

std::string tree_name(const testing::TestParamInfo<Tree>& info) {
  return info.param.name;
}

const Tree below{"OneBelowTheLimit", 63, true}, at{"AtTheLimit", 64, true},
    above{"OneAboveTheLimit", 65, false};
INSTANTIATE_TEST_SUITE_P(Limit, DeepTree, testing::Values(below, at, above), tree_name);
INSTANTIATE_TEST_SUITE_P(Limit, DeepTreeThroughHv, testing::Values(below, at), tree_name);

}  // namespace
