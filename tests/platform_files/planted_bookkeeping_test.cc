// A directory's bookkeeping files (aliases, order, the aliases kept for a removed
// directory) are data: a line planted in one, on the host or by a copy from
// elsewhere, never leads a DOS call that makes, renames or finds a name out of its
// directory, onto the platform's own files, or to a file outside the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/platform_files/fresh_machine_test.h"
#include "tests/toolkit/toolkit.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Where the line goes, relative to the folder of the directory the names are made in:
// its own alias or order file, or the kept aliases in the folder above it.
enum class Plant { alias, order, kept };

struct Line {
  const char* what;
  Plant file;
  // {up}: as many "../" as lead from the directory to the test's temporary folder,
  // beside the machine; {tmp}: that folder's absolute path; {nul}: a NUL byte.
  std::string text;
};

const Line planted[] = {
    {"the parent of the machine, by ..", Plant::alias, "EVIL.TXT/{up}ESCAPED.TXT"},
    {"the canary, by ..", Plant::alias, "EVIL.TXT/{up}canary.txt"},
    {"an absolute path", Plant::alias, "EVIL.TXT/{tmp}/ESCAPED.TXT"},
    {"the parent directory", Plant::alias, "EVIL.TXT/.."},
    {"the directory itself", Plant::alias, "EVIL.TXT/."},
    {"a directory below", Plant::alias, "EVIL.TXT/SUB/ESCAPED.TXT"},
    {"a NUL inside", Plant::alias, "EVIL.TXT/ESC{nul}APED.TXT"},
    {"an overlong name", Plant::alias, "EVIL.TXT/" + std::string(300, 'x')},
    {"the order file", Plant::alias, "EVIL.TXT/.hvdos-order"},
    {"the alias file", Plant::alias, "EVIL.TXT/.hvdos-alias"},
    {"an order line out", Plant::order, "{up}ESCAPED.TXT"},
    {"an order rename out", Plant::order, "/EVIL.TXT/{up}ESCAPED.TXT"},
    {"an order line of a bookkeeping name", Plant::order, ".hvdos-alias"},
    {"a kept alias of the parent", Plant::kept, "SUB/EVIL.TXT/.."},
    {"a kept alias out", Plant::kept, "SUB/EVIL.TXT/{up}ESCAPED.TXT"},
    {"a kept alias of the order file", Plant::kept, "SUB/EVIL.TXT/.hvdos-order"},
    {"a kept alias one level down", Plant::kept, "SUB/DEEP/EVIL.TXT/.."},
};

// The DOS calls that make a name, each making EVIL.TXT in `dir` ("C:\T3\SUB").
struct Call {
  const char* what;
  bool folder;  // makes a directory
  Error (*make)(const std::string& dir);
};

Error write_x(Result<Handle> h) {
  if (!h) return h.error();
  auto w = write(*h, "x");
  close(*h);
  return w ? Error::none : w.error();
}

const Call calls[] = {
    {"create", false, [](const std::string& dir) { return write_x(create(dir + "\\EVIL.TXT")); }},
    {"create_new", false,
     [](const std::string& dir) { return write_x(create_new(dir + "\\EVIL.TXT")); }},
    {"rename", false,
     [](const std::string& dir) {
       if (Error e = write_x(create(dir + "\\REAL.TXT")); e != Error::none) return e;
       return rename(dir + "\\REAL.TXT", dir + "\\EVIL.TXT");
     }},
    {"an unnamed file named", false,
     [](const std::string& dir) {
       auto h = create_unnamed(dir);
       if (!h) return h.error();
       auto w = write(*h, "x");
       Error e = w ? give_name(*h, dir + "\\EVIL.TXT") : w.error();
       close(*h);
       return e;
     }},
    {"make_directory", true,
     [](const std::string& dir) { return make_directory(dir + "\\EVIL.TXT"); }},
};

std::string replaced(std::string text, const std::string& key, const std::string& by) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), by);
  return text;
}

class PlantedBookkeepingTest : public FreshMachineTest {
 protected:
  fs::path canary = tmp.path() / "canary.txt";
  void SetUp() override {
    FreshMachineTest::SetUp();
    hvtest::spit(canary, "keep me");
  }
  // Everything in the temporary folder but the drive C: the canary, the machine's
  // own folders and files.
  std::set<std::string> outside_the_drive() {
    std::set<std::string> out;
    const fs::path drive = m / "C";
    for (auto it = fs::recursive_directory_iterator(tmp.path()); it != fs::end(it); ++it) {
      if (it->path() == drive) {
        it.disable_recursion_pending();
        continue;
      }
      out.insert(fs::relative(it->path(), tmp.path()).string());
    }
    return out;
  }
};

TEST_F(PlantedBookkeepingTest, APlantedLineNeverLeadsANameOutOfItsDirectory) {
  const auto before = outside_the_drive();
  int n = 0;
  for (const auto& line : planted) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(line.what) + " through " + call.what);
      // A directory of its own for each case, the names made in it or in SUB (or
      // SUB\DEEP) below it, which take the kept aliases back when DOS makes them.
      const std::string top = "C:\\T" + std::to_string(++n);
      ASSERT_EQ(make_directory(top), Error::none);
      const fs::path top_host = m / "C" / ("T" + std::to_string(n));
      std::vector<std::string> below;
      if (line.file == Plant::kept) {
        below.push_back("SUB");
        if (line.text.rfind("SUB/DEEP/", 0) == 0) below.push_back("DEEP");
      }
      fs::path dir_host = top_host;
      std::string dir = top;
      for (const auto& b : below) {
        dir_host /= b;
        dir += "\\" + b;
      }
      std::string up;
      for (auto p = dir_host; p != tmp.path(); p = p.parent_path()) up += "../";
      std::string text = replaced(replaced(line.text, "{up}", up), "{tmp}", tmp.path().string());
      text = replaced(text, "{nul}", std::string(1, '\0'));
      const char* file = line.file == Plant::alias   ? ".hvdos-alias"
                         : line.file == Plant::order ? ".hvdos-order"
                                                     : ".hvdos-alias-kept";
      hvtest::spit((line.file == Plant::kept ? top_host : dir_host) / file, text + "\n");

      std::string made;
      for (const auto& b : below) {
        made += "\\" + b;
        ASSERT_EQ(make_directory(top + made), Error::none);
      }
      EXPECT_EQ(call.make(dir), Error::none);
      // The name is made in its directory under its own name, and found there.
      const fs::path evil = dir_host / "EVIL.TXT";
      if (call.folder) {
        EXPECT_TRUE(fs::is_directory(evil));
      } else {
        EXPECT_EQ(hvtest::slurp(evil), "x");
      }
      EXPECT_EQ(host_path(dir + "\\EVIL.TXT").value_or(""), evil.string());
      EXPECT_EQ(find_all(dir + "\\*.*", attr::directory), std::vector<std::string>{"EVIL.TXT"});
      EXPECT_EQ(hvtest::slurp(canary), "keep me");
      EXPECT_EQ(outside_the_drive(), before);
      // What got out is taken away again, so each case shows its own fault.
      for (const auto& out : outside_the_drive())
        if (!before.count(out)) fs::remove_all(tmp.path() / out);
      hvtest::spit(canary, "keep me");
    }
  }
}

// A line that is not believed goes; the others stay, and the directory goes on.
TEST_F(PlantedBookkeepingTest, TheGoodLinesOfAPlantedFileStillServe) {
  ASSERT_EQ(make_directory("C:\\APP"), Error::none);
  const fs::path app = m / "C" / "APP";
  hvtest::spit(app / "Long Name.txt", "long");
  hvtest::spit(app / ".hvdos-alias", "LONGNA~7.TXT/Long Name.txt\nEVIL.TXT/../../x\n");
  EXPECT_EQ(find_all("C:\\APP\\*.*"), std::vector<std::string>{"LONGNA~7.TXT"});
  EXPECT_EQ(hvtest::slurp(app / ".hvdos-alias"), "LONGNA~7.TXT/Long Name.txt\n");
}

}  // namespace
}  // namespace dos
