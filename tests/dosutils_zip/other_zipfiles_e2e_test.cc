// PKZIP and PKUNZIP on zipfiles that other tools made, made here by Info-ZIP's zip and
// Python's zipfile: bytes around the zipfile, entries that must stay byte for byte as
// those tools wrote them, their methods in the listing, entries that cannot be read,
// names that are a file and a directory at once.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tests/dosutils_zip/zip_records.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;
using ziptest::le;
using ziptest::Records;

// Missing parent folders are made first, so a path such as src/APP/README.TXT needs no setup of
// its own. A file already there is overwritten.
void spill(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The C++ standard fixes the sequence of mt19937, so the same length and seed give the same bytes
// on every call. Tests rely on it: they call this again for the expected data instead of keeping a
// copy.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

std::string text_bytes(size_t n) {
  std::string s;
  while (s.size() < n) s += "Line " + std::to_string(s.size()) + " of a file from elsewhere.\n";
  s.resize(n);
  return s;
}

// The shell's own lookup decides by its exit code, so the tool itself is not run. The name goes
// into the command unquoted and must be a plain word.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A host folder beside the machine for the other tools' files.
class Workshop {
 public:
  // Reads m.folder() while setting dir_, so m must already be constructed. Members are built in
  // the order of their declaration, not of this list.
  Workshop() : dir_(m.folder().parent_path() / "workshop") { fs::create_directories(dir_); }

  const fs::path& dir() const { return dir_; }

  // Runs a host shell line in the workshop; true on exit code 0.
  bool shell(const std::string& line) const {
    // If the cd fails, the line is not run at all, so nothing is written outside the workshop. The
    // redirection belongs to the last command of the line only, and in a pipeline the exit code is
    // that of the last command too.
    return std::system(("cd '" + dir_.string() + "' && " + line + " >/dev/null 2>&1").c_str()) == 0;
  }

  // Runs a Python script (sys.argv[1] is the zipfile to write) in the workshop and
  // gives the zipfile's bytes.
  std::string python_zip(const std::string& script) const {
    spill(dir_ / "make.py", script);
    // Without this, a script that fails on a second call would leave the earlier zipfile to be
    // read as its result. Removing a file that is not there is no error.
    fs::remove(dir_ / "made.zip");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(shell("python3 make.py made.zip")) << script;
    return slurp(dir_ / "made.zip");
  }

  // A line of our PC with its exit code and standard output.
  hvtest::RunResult dos(const std::string& line) { return m.run(line, "", false); }

  // Must stay declared above dir_, whose initial value is computed from this machine's folder.
  hvtest::Machine m;

 private:
  fs::path dir_;
};

std::string name_of(const Records& r) {
  // The fixed part of a central header is 46 bytes long and the name follows it directly; the 2
  // bytes at offset 28 hold the name's length.
  return r.central.substr(46, le(r.central, 28, 2));
}

// Every entry of `before` but those named in `replaced` is in `after`, byte for byte.
void expect_kept(const std::vector<Records>& before, const std::vector<Records>& after,
                 const std::vector<std::string>& replaced = {}) {
  // Points into `after` instead of copying the records, so it is good only while `after` lives. If
  // two entries have the same name, the later one is kept.
  std::map<std::string, const Records*> now;
  for (const Records& r : after) now[name_of(r)] = &r;
  for (const Records& r : before) {
    const std::string name = name_of(r);
    // A replaced entry is skipped altogether: neither its content nor its presence is checked
    // here, so callers check the number of entries themselves.
    if (std::find(replaced.begin(), replaced.end(), name) != replaced.end()) continue;
    SCOPED_TRACE(name);
    // Must come before the lookups below: operator[] on a missing name would insert a null
    // pointer, which would then be followed. The ASSERT leaves this helper only; the calling test
    // goes on.
    ASSERT_TRUE(now.count(name));
    EXPECT_TRUE(now[name]->central == r.central) << "central header changed";
    EXPECT_TRUE(now[name]->local == r.local) << "local header or data changed";
  }
}

// ---------------------------------------------------------------- bytes around the zipfile

TEST(OtherZipfiles, BytesAroundTheZipfileAreReadAndTheEntriesKept) {
  if (!have("zip") || !have("unzip")) GTEST_SKIP() << "Info-ZIP zip and unzip not installed";
  // 2 bytes of "MZ" and 510 of filler make the 512 bytes that the warnings below must name.
  const std::string stub = "MZ" + std::string(510, '\x90');
  // When bytes stand on both sides, as in the last case, only the warning about those in front is
  // looked for.
  struct Case {
    const char* what;
    std::string before, after;  // bytes put around Info-ZIP's zipfile
    bool adjusted;              // zip -A: offsets counted from the start of the file
    const char* warning;
  } cases[] = {
      {"a NUL after the end record", "", std::string(1, '\0'), false,
       "has 1 byte after its end record"},
      {"100 bytes of ^Z, as a serial transfer leaves", "", std::string(100, '\x1A'), false,
       "has 100 bytes after its end record"},
      {"trailing junk", "", "this is not part of the zipfile\r\n", false,
       "has 33 bytes after its end record"},
      {"a program copied in front", stub, "", false, "has 512 bytes before its first entry"},
      {"a self-extractor (zip -A)", stub, "", true, "has 512 bytes before its first entry"},
      {"a program in front, padding after", stub, std::string(100, '\x1A'), false,
       "has 512 bytes before its first entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop w;
    spill(w.dir() / "src/APP/README.TXT", text_bytes(20000));
    spill(w.dir() / "src/APP/SUB/DATA.BIN", random_bytes(5000, 3));
    // Run inside src so that the names begin with APP/. With -r the folders get entries of their
    // own, which is why two files make four entries below.
    ASSERT_TRUE(w.shell("cd src && zip -q -r -9 ../plain.zip APP"));
    std::string zip = c.before + slurp(w.dir() / "plain.zip") + c.after;
    if (c.adjusted) {
      spill(w.dir() / "sfx.zip", zip);
      // Rewrites the offsets in sfx.zip to count the stub, so the bytes must be read back
      // afterwards.
      ASSERT_TRUE(w.shell("zip -q -A sfx.zip"));
      zip = slurp(w.dir() / "sfx.zip");
    }
    w.m.write_file("C:\\T\\X.ZIP", zip);
    // The second argument is how far the stored offsets fall short of the real positions: 512 when
    // the stub was merely copied in front, 0 after zip -A or when nothing stands in front.
    const auto old = ziptest::records_of(zip, c.adjusted ? 0 : c.before.size());
    ASSERT_EQ(old.size(), 4u);  // APP/, APP/README.TXT, APP/SUB/, APP/SUB/DATA.BIN

    // Bytes around the zipfile earn a warning but are not damage, so each of these lines must
    // still exit with 0. The -d line also fills C:\OUT for the comparisons after the loop.
    for (const char* line : {"pkunzip -t C:\\T\\X.ZIP", "pkunzip -v C:\\T\\X.ZIP",
                             "pkunzip -d C:\\T\\X.ZIP C:\\OUT\\", "pkzip -v C:\\T\\X.ZIP"}) {
      SCOPED_TRACE(line);
      hvtest::RunResult r = w.dos(line);
      EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
      EXPECT_NE(r.stdout_bytes.find("warning: C:\\T\\X.ZIP " + std::string(c.warning)),
                std::string::npos)
          << r.stdout_bytes;
      EXPECT_EQ(r.stdout_bytes.find("damaged"), std::string::npos) << r.stdout_bytes;
    }
    EXPECT_EQ(w.m.read_file("C:\\OUT\\APP\\README.TXT"), text_bytes(20000));
    EXPECT_EQ(w.m.read_file("C:\\OUT\\APP\\SUB\\DATA.BIN"), random_bytes(5000, 3));

    w.m.write_file("C:\\NEW.TXT", "added by PKZIP\r\n");
    hvtest::RunResult r = w.dos("pkzip -a C:\\T\\X.ZIP C:\\NEW.TXT");
    ASSERT_EQ(r.exit_code, 0) << r.stdout_bytes;
    EXPECT_NE(r.stdout_bytes.find(c.warning), std::string::npos) << r.stdout_bytes;
    const std::string now = w.m.read_file("C:\\T\\X.ZIP");
    // What stood in front stays there; what came after the end record is gone.
    EXPECT_EQ(now.substr(0, c.before.size()), c.before);
    // An end record without a comment is 22 bytes long. If its last signature stands exactly 22
    // bytes before the end of the file, nothing follows the record.
    EXPECT_EQ(now.rfind(std::string("PK\x05\x06", 4)), now.size() - 22);
    // No shift is passed this time, stub or not: once PKZIP has rewritten the zipfile, its offsets
    // must count from the start of the file.
    const auto after = ziptest::records_of(now);
    EXPECT_EQ(after.size(), 5u);
    expect_kept(old, after);
    // unzip exits with 1 even for a mere warning, such as one about extra bytes in front, so a 0
    // also shows that the offsets now take the stub into account.
    EXPECT_TRUE(w.shell("unzip -tq '" + w.m.host("C:\\T\\X.ZIP").string() + "'"));
  }
}

// ---------------------------------------------------------------- entries kept as they were

// Python's zipfile: a UTF-8 name (flag 0x800), an extra field of its own, comments,
// an old DOS date on README.TXT so that any newer file replaces it.
const char* const python_utf8 = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.comment = b'made by Python'
i = zipfile.ZipInfo('APP/\u65e5\u672c\u8a9e.txt', (2020, 5, 1, 12, 0, 0))
i.extra = b'\xfe\xca\x04\x00WXYZ'
i.comment = b'an entry comment'
z.writestr(i, 'UTF-8 name\n' * 50)
z.writestr(zipfile.ZipInfo('APP/README.TXT', (2001, 1, 1, 0, 0, 0)), 'old readme\n')
z.writestr(zipfile.ZipInfo('APP/STORED.BIN', (2020, 5, 1, 12, 0, 0)), b'\x00\x01' * 100,
           zipfile.ZIP_STORED)
z.close()
)";

// Python's zipfile writing to a pipe: data descriptors after every entry's data.
const char* const python_stream = R"(
import sys, zipfile
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as out:
    z = zipfile.ZipFile(Pipe(out), 'w', zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('APP/STREAM.TXT', (2020, 5, 1, 12, 0, 0)), 'streamed\n' * 90)
    z.writestr(zipfile.ZipInfo('APP/README.TXT', (2001, 1, 1, 0, 0, 0)), 'old readme\n')
    z.close()
)";

// Runs three updates in a row on one zipfile and compares the raw records before and after each
// one, so that a change in an entry the line should not touch is pinned to the step that made it.
TEST(OtherZipfiles, EntriesNotReplacedStayByteForByte) {
  if (!have("unzip")) GTEST_SKIP() << "Info-ZIP unzip not installed";
  struct Case {
    const char* what;
    const char* python;  // the zipfile's maker, else this host line in the folder of APP
    const char* line;
    const char* tool;
  } cases[] = {
      {"Python: a UTF-8 name, extra fields, comments", python_utf8, nullptr, "python3"},
      {"Python to a pipe: data descriptors", python_stream, nullptr, "python3"},
      {"Info-ZIP: Unix times and owners, a long name", nullptr, "zip -q -r ../made.zip APP", "zip"},
      {"Info-ZIP: encrypted entries", nullptr, "zip -q -r -P secret ../made.zip APP", "zip"},
      {"7-Zip: a UTF-8 name, NTFS times", nullptr, "7z a -tzip -mtc=on ../made.zip APP", "7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Passes over this maker alone, so the cases whose tools are installed still run; a GTEST_SKIP
    // here would end the whole test.
    if (!have(c.tool)) continue;
    Workshop w;
    std::string zip;
    if (c.python) {
      zip = w.python_zip(c.python);
    } else {
      spill(w.dir() / "src/APP/A long name of Linux.txt", text_bytes(3000));
      // The escapes are the UTF-8 bytes of a name with two accented letters, written out so that
      // the source file's encoding does not matter.
      spill(w.dir() / "src/APP/\xC3\xA9t\xC3\xA9.txt", "summer\n");
      spill(w.dir() / "src/APP/README.TXT", "old readme\n");
      // The old date makes the README.TXT written on drive C: below the newer one, without which
      // the freshening step would have nothing to replace.
      ASSERT_TRUE(w.shell("touch -d 2001-01-01 src/APP/README.TXT"));
      // The variable is set for the archiver alone; a UTF-8 locale lets it take the accented name
      // as characters and not as loose bytes.
      ASSERT_TRUE(w.shell("cd src && LC_ALL=C.UTF-8 " + std::string(c.line)));
      zip = slurp(w.dir() / "made.zip");
    }
    w.m.write_file("C:\\T\\X.ZIP", zip);
    auto before = ziptest::records_of(zip);
    ASSERT_FALSE(before.empty());
    w.m.write_file("C:\\APP\\README.TXT", "new readme\r\n");
    // Exists on the disk but not in the zipfile, which tells the last two steps apart: -f only
    // renews entries already there and adds 0, while -u adds this file as 1 more.
    w.m.write_file("C:\\APP\\NEW.TXT", "new file\r\n");
    // The order matters. By the time -u runs, -f has already stored the new README.TXT, so the
    // disk's copy is no longer newer and the entry must stay as it is.
    struct Step {
      const char* line;
      std::vector<std::string> replaced;  // besides these, every entry stays as it was
      size_t added;
    } steps[] = {
        {"pkzip -a C:\\T\\X.ZIP C:\\ADDED.TXT", {}, 1},
        {"pkzip -frP C:\\T\\X.ZIP \\APP\\*.*", {"APP/README.TXT"}, 0},
        {"pkzip -urP C:\\T\\X.ZIP \\APP\\*.*", {}, 1},
    };
    // Must be written before the loop, since the first step packs it.
    w.m.write_file("C:\\ADDED.TXT", "added\r\n");
    for (const Step& s : steps) {
      SCOPED_TRACE(s.line);
      hvtest::RunResult r = w.dos(s.line);
      ASSERT_EQ(r.exit_code, 0) << r.stdout_bytes;
      const std::string now = w.m.read_file("C:\\T\\X.ZIP");
      auto after = ziptest::records_of(now);
      EXPECT_EQ(after.size(), before.size() + s.added);
      expect_kept(before, after, s.replaced);
      // The password is there for the encrypted case, where unzip would otherwise ask for one;
      // entries that are not encrypted do not use it.
      EXPECT_TRUE(w.shell("unzip -tq -P secret '" + w.m.host("C:\\T\\X.ZIP").string() + "'"));
      // Compares the two pointers, not the scripts' text: enough to recognise the case, since the
      // table holds this very pointer.
      if (c.python == python_utf8) {
        // A zipfile's comment is the last thing in it, and "made by Python" is 14 characters long.
        // Each step rewrites the end of the file, so this is checked after every one.
        EXPECT_EQ(now.substr(now.size() - 14), "made by Python");  // the zipfile's comment
      }
      // The next step is measured against this result, so an entry replaced or added by one step
      // must in turn survive the following ones.
      before = after;
    }
    hvtest::RunResult r = w.dos("pkunzip -d C:\\T\\X.ZIP C:\\OUT\\ APP\\README.TXT");
    EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
    EXPECT_EQ(w.m.read_file("C:\\OUT\\APP\\README.TXT"), "new readme\r\n");
  }
}

// ---------------------------------------------------------------- the listing

TEST(OtherZipfiles, TheMethodColumnShowsTheDeflateFlavour) {
  if (!have("zip") || !have("unzip")) GTEST_SKIP() << "Info-ZIP zip and unzip not installed";
  struct Case {
    const char* maker;   // a host line (zip) or a line of our PC (pkzip)
    const char* column;  // ours
    const char* info_zip;
  } cases[] = {
      {"zip -q -0", "Stored", "Stored"},  {"zip -q -1", "DeflatF", "Defl:F"},
      {"zip -q -6", "DeflatN", "Defl:N"}, {"zip -q -9", "DeflatX", "Defl:X"},
      {"pkzip -es", "DeflatS", "Defl:S"}, {"pkzip -ef", "DeflatF", "Defl:F"},
      {"pkzip -en", "DeflatN", "Defl:N"}, {"pkzip -ex", "DeflatX", "Defl:X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maker);
    Workshop w;
    const std::string text = text_bytes(30000);
    // With position 0, rfind can match only at the very start, so "zip -q -1" is a host line while
    // "pkzip -es", which has "zip" further in, goes to the PC.
    if (std::string(c.maker).rfind("zip", 0) == 0) {
      spill(w.dir() / "README.TXT", text);
      ASSERT_TRUE(w.shell(std::string(c.maker) + " made.zip README.TXT"));
      w.m.write_file("C:\\T\\X.ZIP", slurp(w.dir() / "made.zip"));
    } else {
      w.m.make_dir("C:\\T");
      w.m.write_file("C:\\README.TXT", text);
      ASSERT_EQ(w.dos(std::string(c.maker) + " C:\\T\\X.ZIP C:\\README.TXT").exit_code, 0);
    }
    hvtest::RunResult r = w.dos("pkunzip -v C:\\T\\X.ZIP");
    ASSERT_EQ(r.exit_code, 0);
    // Looks for the size and the method side by side, so the word must stand in the method column
    // of this entry; the blank after it keeps a longer word from matching.
    EXPECT_NE(r.stdout_bytes.find("   30000  " + std::string(c.column) + " "), std::string::npos)
        << r.stdout_bytes;
    // The exit code is that of grep, the last command of the pipeline, so this is true only if
    // unzip's listing names the same flavour.
    EXPECT_TRUE(w.shell("unzip -v '" + w.m.host("C:\\T\\X.ZIP").string() + "' | grep -q '" +
                        c.info_zip + "'"));
  }
}

TEST(OtherZipfiles, AnEntryThatGrewShowsItsRatioBelowZero) {
  if (!have("python3")) GTEST_SKIP() << "python3 not installed";
  Workshop w;
  // Random bytes do not compress: deflate falls back to a stored block, which costs about 5 bytes
  // more, so 200 become some 205 and the ratio is about 2 percent below zero. Python keeps the
  // entry as Deflate even though it grew.
  w.m.write_file("C:\\T\\X.ZIP", w.python_zip(R"(
import os, random, sys, zipfile
random.seed(5)
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.writestr('RANDOM.DAT', bytes(random.getrandbits(8) for _ in range(200)))
z.close()
)"));
  hvtest::RunResult r = w.dos("pkunzip -v C:\\T\\X.ZIP");
  ASSERT_EQ(r.exit_code, 0);
  std::istringstream lines(r.stdout_bytes);
  std::string line;
  // Without this flag a listing that lacks the entry would pass, as none of the checks in the loop
  // would run.
  bool found = false;
  while (std::getline(lines, line))
    if (line.find("RANDOM.DAT") != std::string::npos) {
      found = true;
      // The ratio: the number before the percent sign.
      size_t percent = line.find('%'), digits = percent;
      // Must come before the walk to the left, which indexes the line from this position. For
      // "-2%" the walk stops at the 2, and the character before it is the minus sign.
      ASSERT_NE(percent, std::string::npos) << line;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
      ASSERT_GT(digits, 0u) << line;
      EXPECT_EQ(line[digits - 1], '-') << line;
      // Refuses "-0%": the loss must be seen in the number, not in the sign alone.
      EXPECT_NE(line.substr(digits, percent - digits), "0") << line;
    }
  EXPECT_TRUE(found) << r.stdout_bytes;
}

// ---------------------------------------------------------------- entries that cannot be read

// Sets the compression method of the entry `name` in both its headers.
void set_method(std::string& zip, const std::string& name, uint16_t method) {
  // The name also occurs outside headers, perhaps in data, so each hit counts only if a header's
  // signature stands where that header would begin: 30 bytes before the name for a local header,
  // 46 for a central one. Other hits are left alone.
  for (size_t at = 0; (at = zip.find(name, at)) != std::string::npos; at += name.size()) {
    size_t field = 0;
    if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04") == 0) field = at - 30 + 8;
    if (at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0) field = at - 46 + 10;
    // 0 can stand for "no header here", because the lowest place a method field can have is 8.
    if (field == 0) continue;
    // The field is little-endian, low byte first: method 77 becomes 0x4D, 0x00.
    zip[field] = static_cast<char>(method & 0xFF);
    zip[field + 1] = static_cast<char>(method >> 8);
  }
}

TEST(OtherZipfiles, EncryptedAndUnsupportedEntriesAreNamedNotDamaged) {
  if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip not installed";
  Workshop w;
  spill(w.dir() / "GOOD.TXT", "good\n");
  spill(w.dir() / "SECRET.TXT", "secret\n");
  spill(w.dir() / "ODD.DAT", "odd data\n");
  spill(w.dir() / "BAD.TXT", "bad data of this entry\n");
  // Stored without compression, so that the text of BAD.TXT can be found and changed in the
  // zipfile's bytes below.
  ASSERT_TRUE(w.shell("zip -q -0 made.zip GOOD.TXT ODD.DAT BAD.TXT"));
  // Adds to the zipfile just made, and the password applies to this run only, so SECRET.TXT is the
  // one encrypted entry.
  ASSERT_TRUE(w.shell("zip -q -P password made.zip SECRET.TXT"));
  std::string zip = slurp(w.dir() / "made.zip");
  set_method(zip, "ODD.DAT", 77);
  const size_t bad = zip.find("bad data");
  ASSERT_NE(bad, std::string::npos);
  // One letter changes its case and no length changes, so all headers and offsets still hold and
  // only the checksum can give the entry away.
  zip[bad] = 'B';  // its CRC no longer holds
  w.m.write_file("C:\\T\\X.ZIP", zip);

  hvtest::RunResult r = w.dos("pkunzip -t C:\\T\\X.ZIP");
  // The exit code is 1, yet the summary must count one damaged entry only: the encrypted and the
  // unsupported one are reported apart, as not tested.
  EXPECT_EQ(r.exit_code, 1);
  for (const char* line :
       {"   Testing: GOOD.TXT  OK", "   Testing: SECRET.TXT  encrypted: not tested",
        "   Testing: ODD.DAT  unsupported compression method 77: not tested",
        "PKUNZIP: 1 damaged entry, 1 encrypted entry not tested and 1 entry of an unsupported "
        "compression method not tested in C:\\T\\X.ZIP"})
    EXPECT_NE(r.stdout_bytes.find(line), std::string::npos) << line << "\n" << r.stdout_bytes;

  r = w.dos("pkunzip -d C:\\T\\X.ZIP C:\\OUT\\");
  EXPECT_EQ(r.exit_code, 1);
  for (const char* line : {"PKUNZIP: SECRET.TXT not extracted: encrypted",
                           "PKUNZIP: ODD.DAT not extracted: unsupported compression method 77",
                           "PKUNZIP: 1 encrypted entry and 1 entry of an unsupported compression "
                           "method not extracted"})
    EXPECT_NE(r.stdout_bytes.find(line), std::string::npos) << line << "\n" << r.stdout_bytes;
  EXPECT_EQ(w.m.read_file("C:\\OUT\\GOOD.TXT"), "good\n");
  // Nothing may be left under these names, not even for BAD.TXT, whose damage shows only once its
  // data has been read to the end.
  for (const char* left : {"C:\\OUT\\SECRET.TXT", "C:\\OUT\\ODD.DAT", "C:\\OUT\\BAD.TXT"})
    EXPECT_FALSE(w.m.exists(left)) << left;

  // A read-only file that -o would replace stays as it was, read-only bit and all.
  w.m.write_file("C:\\OLD\\SECRET.TXT", "the user's copy\r\n");
  // The host's path to the same file, so that its permissions and content are set and checked
  // directly, without going through the PC.
  const fs::path kept = w.m.host("C:\\OLD\\SECRET.TXT");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  r = w.dos("pkunzip -o C:\\T\\X.ZIP C:\\OLD\\ SECRET.TXT");
  EXPECT_EQ(r.exit_code, 1) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("PKUNZIP: SECRET.TXT not extracted: encrypted"), std::string::npos)
      << r.stdout_bytes;
  EXPECT_EQ(slurp(kept), "the user's copy\r\n");
  // Checked apart from the content: clearing the read-only bit ahead of a replacement that then
  // fails would leave the text intact but the file writable.
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::owner_write, fs::perms::none);
}

// ---------------------------------------------------------------- a file and a directory

TEST(OtherZipfiles, AFileAndADirectoryOfOneNameBothComeOut) {
  if (!have("python3")) GTEST_SKIP() << "python3 not installed";
  // The same names in different orders must give one outcome: the directory keeps the name A and
  // the file gives way, even when the file comes first and is met before anything shows that a
  // directory is needed.
  struct Case {
    const char* what;
    const char* entries;  // Python: (name, data) in zipfile order
  } cases[] = {
      {"the directory first", "[('a/', ''), ('a/b', 'bee'), ('a', 'file a')]"},
      {"the file first", "[('a', 'file a'), ('a/', ''), ('a/b', 'bee')]"},
      {"no directory entry, only a path through it", "[('a', 'file a'), ('a/b', 'bee')]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop w;
    // The list of entries is pasted into the script as Python source, so each case must be a valid
    // Python expression.
    w.m.write_file("C:\\T\\X.ZIP", w.python_zip(std::string(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
for name, data in )") + c.entries + R"(:
    z.writestr(name, data)
z.close()
)"));
    hvtest::RunResult r = w.dos("pkunzip -d C:\\T\\X.ZIP C:\\OUT\\");
    // Storing the file under another name is reported but does not count as a failure, so the exit
    // code stays 0.
    EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
    EXPECT_NE(r.stdout_bytes.find(
                  "PKUNZIP: a is also a directory in the zipfile; the file is stored as A~1"),
              std::string::npos)
        << r.stdout_bytes;
    EXPECT_EQ(r.stdout_bytes.find("denied"), std::string::npos) << r.stdout_bytes;
    EXPECT_EQ(w.m.read_file("C:\\OUT\\A\\B"), "bee");
    EXPECT_EQ(w.m.read_file("C:\\OUT\\A~1"), "file a");
  }
}

TEST(OtherZipfiles, AFileOnTheDiskWhereADirectoryMustGoIsNamed) {
  if (!have("python3")) GTEST_SKIP() << "python3 not installed";
  Workshop w;
  w.m.write_file("C:\\T\\X.ZIP", w.python_zip(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('X/Y.TXT', 'why')
z.writestr('Z.TXT', 'zed')
z.close()
)"));
  // Takes the name that X/Y.TXT needs for its directory. It is the user's own and not from the
  // zipfile, so it must be neither renamed nor replaced.
  w.m.write_file("C:\\OUT\\X", "a file of the user's");
  hvtest::RunResult r = w.dos("pkunzip -d C:\\T\\X.ZIP C:\\OUT\\");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stdout_bytes.find("PKUNZIP: cannot make the directory C:\\OUT\\X: a file of that "
                                "name is there; X/Y.TXT not extracted"),
            std::string::npos)
      << r.stdout_bytes;
  EXPECT_EQ(w.m.read_file("C:\\OUT\\X"), "a file of the user's");
  // Z.TXT comes after the entry that failed, so its presence shows that one failure does not end
  // the extraction, though the exit code is 1.
  EXPECT_EQ(w.m.read_file("C:\\OUT\\Z.TXT"), "zed");
}

}  // namespace
