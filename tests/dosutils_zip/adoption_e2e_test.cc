// Zipfiles made elsewhere (by Info-ZIP's zip and Python's zipfile, as downloads come)
// adopted into HV's library by `hvdos import` and ADOPT, then run through HV: the
// files come back byte for byte where the application's command word finds them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dosutils_zip/old_method_encoders.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;

class Adoption : public testing::Test {
 protected:
  Adoption() : dir_(m.folder().parent_path() / "downloads") { fs::create_directories(dir_); }

  // A zipfile written by Python's zipfile: entries (name, bytes), deflated.
  fs::path python_zip(const std::string& file,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string script =
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& [name, bytes] : entries) {
      std::string escaped;
      for (char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        escaped += hex;
      }
      script += "z.writestr(" + quoted(name) + ", b'" + escaped + "')\n";
    }
    script += "z.close()\n";
    std::ofstream(dir_ / "make.py") << script;
    EXPECT_EQ(shell("python3 make.py '" + file + "'"), 0) << script;
    return dir_ / file;
  }

  // A zipfile written by Info-ZIP's zip of a folder made of `entries`, files at its top.
  fs::path info_zip(const std::string& file,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path tree = dir_ / ("tree-" + file);
    fs::remove_all(tree);
    for (const auto& [name, bytes] : entries) {
      fs::create_directories((tree / name).parent_path());
      std::ofstream(tree / name, std::ios::binary) << bytes;
    }
    EXPECT_EQ(shell("cd '" + tree.string() + "' && zip -qr '" + (dir_ / file).string() + "' ."), 0);
    return dir_ / file;
  }

  // The data of QUEST/DATA.DAT in made_zip()'s zipfiles: 6,000 bytes that deflate
  // compresses into many codes.
  static std::string game_data() {
    std::string data;
    for (int i = 0; data.size() < 6000; ++i)
      data += "line " + std::to_string(i * 7919 % 1000) + " of the game's data\r\n";
    data.resize(6000);
    return data;
  }

  // A zipfile written here byte by byte: QUEST/RUN.BAT (deflated, copying DATA.DAT to
  // C:\OUT.TXT), QUEST/DATA.DAT as `changes` makes it (Python's keyword arguments of
  // entry(): method 0 or 8, the deflate level, a byte flipped (-2: the middle one),
  // bytes cut off its end, its CRC made wrong in both headers or in the central one
  // only, its size made wrong, its compressed data taken from shrunk.bin or
  // imploded.bin, which the tests' encoders of those methods made of it, or `empty`: no
  // data, deflated into no bytes at all) and QUEST/README.TXT,
  // stored.
  fs::path made_zip(const std::string& file, const std::string& changes) {
    std::ofstream(dir_ / "data.dat", std::ios::binary) << game_data();
    std::ofstream(dir_ / "shrunk.bin", std::ios::binary) << testenc::shrink(game_data());
    std::ofstream(dir_ / "imploded.bin", std::ios::binary) << testenc::implode(game_data(), {});
    std::ofstream(dir_ / "run.bat", std::ios::binary)
        << "@echo off\r\ncopy DATA.DAT C:\\OUT.TXT > nul\r\n";
    const std::string script = R"(import struct, sys, zlib
def entry(name, data, method, level=9, flip=-1, cut=0, crc=0, central_crc=0, size=0,
          packed=None, empty=False):
    comp = data
    if empty:
        data = comp = b''
    elif packed:
        comp = open(packed, 'rb').read()
    elif method == 8:
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        comp = c.compress(data) + c.flush()
    comp = bytearray(comp)
    if flip != -1:
        comp[len(comp) // 2 if flip == -2 else flip] ^= 0x55
    if cut:
        comp = comp[:-cut]
    good = zlib.crc32(data)
    return (name.encode(), bytes(comp), method, (good + crc) & 0xFFFFFFFF,
            (good + crc + central_crc) & 0xFFFFFFFF, len(data) + size)
def fields(e, crc):
    name, comp, method, _, _, size = e
    return struct.pack('<HHHHHIIIHH', 20, 0, method, 0x6000, 0x5821, crc, len(comp), size,
                       len(name), 0)
entries = [entry('QUEST/RUN.BAT', open('run.bat', 'rb').read(), 8),
           entry('QUEST/DATA.DAT', open('data.dat', 'rb').read(), )" +
                               changes + R"(),
           entry('QUEST/README.TXT', b'read me', 0)]
out, cd = b'', b''
for e in entries:
    offset = len(out)
    out += b'PK\x03\x04' + fields(e, e[3]) + e[0] + e[1]
    cd += (b'PK\x01\x02' + struct.pack('<H', 0x031E) + fields(e, e[4]) +
           struct.pack('<HHHII', 0, 0, 0, 0x81A40000, offset) + e[0])
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(entries), len(entries), len(cd), len(out), 0)
open(sys.argv[1], 'wb').write(out + cd + end)
)";
    std::ofstream(dir_ / "made.py") << script;
    EXPECT_EQ(shell("python3 made.py '" + file + "'"), 0) << changes;
    return dir_ / file;
  }

  // The zipfiles and temporary files of C:\HV (what an adoption makes), sorted, a
  // line each.
  std::string hv_files() const {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(m.host("C:\\HV"))) {
      std::string ext = f.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext == ".ZIP" || ext == ".$$$") names.push_back(f.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) list += n + "\n";
    return list;
  }

  int shell(const std::string& line) const {
    return std::system(("cd '" + dir_.string() + "' && " + line + " >/dev/null 2>&1").c_str());
  }

  static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("\\'") : std::string(1, c);
    return q + "'";
  }

  // The entries of a zipfile of the machine, as Info-ZIP lists them.
  std::string names_in(const std::string& dos_zipfile) const {
    const std::string list = (dir_ / "names.txt").string();
    std::system(("unzip -Z1 '" + m.host(dos_zipfile).string() + "' > '" + list + "'").c_str());
    return slurp(list);
  }

  hvtest::Machine m;
  fs::path dir_;
};

// The application's RUN.BAT copies DATA.TXT to C:\OUT.TXT: run through HV's RUN, the
// adopted zipfile gives back its data byte for byte and takes the directory back.
const std::string run_bat = "@echo off\r\ncopy DATA.TXT C:\\OUT.TXT > nul\r\n";

TEST_F(Adoption, DownloadsBecomeApplicationsThatRun) {
  struct Case {
    const char* what;
    bool python;  // else Info-ZIP
    const char* file;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* name;  // the application
    const char* said;  // a line of hvdos import's output
  };
  m.make_dir("C:\\TAKEN");
  const std::vector<Case> cases = {
      {"files at the top",
       false,
       "starfire.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "starfire data\r\n"}, {"docs/readme.txt", "hi"}},
       "STARFIRE",
       "Command word: RUN, declared in STARFIRE\\STARFIRE.BAT"},
      {"one top folder of a long name",
       true,
       "dl-1234.zip",
       {{"Space Cadet/RUN.BAT", run_bat}, {"Space Cadet/DATA.TXT", std::string("cadet\0\xff", 7)}},
       "SPACECAD",
       "Adopted dl-1234.zip as C:\\HV\\SPACECAD.ZIP"},
      {"several top folders",
       true,
       "suite.zip",
       {{"RUN.BAT", run_bat},
        {"SETUP.EXE", "MZ"},
        {"DATA.TXT", "suite"},
        {"bin/a.com", "x"},
        {"doc/a.txt", "y"}},
       "SUITE",
       "Command word: needs one; its top holds several programs"},
      {"a nested zipfile stays a file",
       false,
       "nest.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "outer"}, {"INNER.ZIP", "PK\x05\x06"}},
       "NEST",
       "Command word: RUN"},
      {"a name taken by a directory of C:",
       true,
       "taken.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "taken"}},
       "TAKEN~1",
       "TAKEN is taken (C:\\TAKEN or C:\\HV\\TAKEN.ZIP): the application is TAKEN~1"},
      {"the name of HV's own directory",
       true,
       "hv.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "not hv"}},
       "HV~1",
       "HV is kept for C:\\HV: the application is HV~1"},
      {"the name of the PC's own directory",
       false,
       "dos.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "not dos"}},
       "DOS~1",
       "DOS is kept for C:\\DOS: the application is DOS~1"},
      {"the name of a DOS device",
       true,
       "con.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "not a device"}},
       "CON~1",
       "CON is the name of a DOS device: the application is CON~1"},
      {"the name of an application already there",
       true,
       "game.zip",
       {{"RUN.BAT", run_bat}, {"DATA.TXT", "another game"}},
       "GAME~1",
       "the application is GAME~1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path zip = c.python ? python_zip(c.file, c.entries) : info_zip(c.file, c.entries);
    const std::string before = slurp(zip);
    hvtest::RunResult r = m.hvdos({"import", zip.string()});
    EXPECT_NE(r.stdout_bytes.find(c.said), std::string::npos) << r.stdout_bytes;
    EXPECT_EQ(slurp(zip), before) << "the host file changed";
    const std::string app = c.name;
    ASSERT_TRUE(m.exists("C:\\HV\\" + app + ".ZIP")) << r.stdout_bytes;
    EXPECT_FALSE(m.exists("C:\\" + app));
    // Every entry under NAME\.
    std::istringstream names(names_in("C:\\HV\\" + app + ".ZIP"));
    for (std::string line; std::getline(names, line);)
      EXPECT_EQ(line.rfind(app + "/", 0), 0u) << line;
    if (std::string(c.said).find("needs one") != std::string::npos) {
      // The user declares the word as the import said, then runs it.
      m.run("HV " + app, "3n", false);
      m.run("HV " + app + " = RUN", "", false);
      m.run("HV " + app, "1", false);
    }
    fs::remove(m.host("C:\\OUT.TXT"));
    m.run("HV " + app, "1", false);  // RUN
    const std::string data = [&] {
      for (const auto& [name, bytes] : c.entries)
        if (name.size() >= 8 && name.substr(name.size() - 8) == "DATA.TXT") return bytes;
      return std::string();
    }();
    EXPECT_EQ(m.read_file("C:\\OUT.TXT"), data);
    EXPECT_TRUE(m.exists("C:\\HV\\" + app + ".ZIP"));
    EXPECT_FALSE(m.exists("C:\\" + app)) << "RUN zips the directory back";
  }
}

// Info-ZIP on Linux stores a name outside ASCII as the host's UTF-8, with no flag that
// says so: the DOS name is its code page 437 form, not its bytes taken one by one.
TEST_F(Adoption, AnInfoZipNameOutsideAsciiIsItsCodePageForm) {
  fs::path zip = info_zip("accents.zip", {{"RUN.BAT", run_bat},
                                          {"DATA.TXT", "d"},
                                          {"\xC3\x9Cn\xC3\xAF"
                                           "code.txt",
                                           "u"}});
  hvtest::RunResult r = m.hvdos({"import", zip.string()});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  m.run("HV ACCENTS", "32", false);  // UNZIP, and keep the zipfile
  // The DOS name ÜNïCODE.TXT in code page 437 ("ï" has no capital there), its host
  // name in UTF-8.
  EXPECT_EQ(slurp(m.drive('C') / "ACCENTS" /
                  "\xC3\x9CN\xC3\xAF"
                  "CODE.TXT"),
            "u");
}

// A host name outside ASCII is read as the host writes it (UTF-8), made a DOS name in
// code page 437 and shown again in UTF-8: "Über.zip" is ÜBER, the host file ÜBER.ZIP.
TEST_F(Adoption, AHostNameOutsideAsciiNamesTheApplicationInTheCodePage) {
  fs::path zip = python_zip(
      "\xC3\x9C"
      "ber.zip",
      {{"RUN.BAT", run_bat}, {"DATA.TXT", "u"}});
  hvtest::RunResult r = m.hvdos({"import", zip.string()});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("as C:\\HV\\\xC3\x9C"
                                "BER.ZIP"),
            std::string::npos)
      << r.stdout_bytes;
  EXPECT_TRUE(fs::exists(m.drive('C') / "HV" /
                         "\xC3\x9C"
                         "BER.ZIP"));
}

// The tables line their columns up by the characters a terminal shows, so a name
// outside ASCII (two bytes of UTF-8 for one character) stands as wide as any other; and
// a row ends at its last word, without blanks after it.
TEST_F(Adoption, TablesLineUpNamesOutsideAsciiAndEndRowsAtTheirLastWord) {
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  python_zip(
      "collection/\xC3\x9C"
      "ber.zip",
      {{"\xC3\x9C"
        "BER.COM",
        "\xC3"}});
  python_zip("collection/plain.zip", {{"PLAIN.COM", "\xC3"}});
  const std::string table = m.hvdos({"import", collection.string()}).stdout_bytes;
  const std::string library = m.hvdos({"library"}).stdout_bytes;
  // Where the text after NAME starts in a row, counted in characters shown.
  auto shown_column = [](const std::string& text, const std::string& row_start,
                         const std::string& after) -> long {
    size_t at = text.find(row_start);
    if (at == std::string::npos) return -1;
    const size_t line_start = at + 1;  // past the line end that starts the row
    size_t end = text.find(after, at);
    if (end == std::string::npos) return -1;
    long chars = 0;
    for (size_t i = line_start; i < end; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
    return chars;
  };
  struct Table {
    const std::string* text;
    const char* row;  // what starts a row of the table
  };
  for (const Table& t : {Table{&table, "\n  "}, Table{&library, "\n"}}) {
    SCOPED_TRACE(*t.text);
    const long umlaut = shown_column(*t.text,
                                     std::string(t.row) +
                                         "\xC3\x9C"
                                         "BER ",
                                     "(its own)");
    ASSERT_GT(umlaut, 0);
    EXPECT_EQ(umlaut, shown_column(*t.text, std::string(t.row) + "PLAIN ", "(its own)"));
    EXPECT_EQ(t.text->find(" \n"), std::string::npos) << "a row ends in a blank";
  }
}

TEST_F(Adoption, DamagedOrNoZipfileAdoptsNothing) {
  std::ofstream(dir_ / "broken.zip") << "PK\x03\x04 this is no zipfile";
  hvtest::RunResult r = m.hvdos({"import", (dir_ / "broken.zip").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(m.exists("C:\\HV\\BROKEN.ZIP"));
  // Named as a file on C:, a zipfile is copied as it is.
  fs::path zip = python_zip("keep.zip", {{"A.TXT", "a"}});
  r = m.hvdos({"import", zip.string(), "C:\\KEEP.ZIP"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(m.read_file("C:\\KEEP.ZIP"), slurp(zip));
  EXPECT_FALSE(m.exists("C:\\HV\\KEEP.ZIP"));
}

TEST_F(Adoption, ACollectionIsAdoptedEachInTurnAndOnlyWhatIsNewTheNextTime) {
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  python_zip("collection/alpha.zip", {{"ALPHA.EXE", "MZ"}, {"DATA.TXT", "a"}});
  python_zip("collection/Beta Game.zip", {{"beta/PLAY.COM", "\xC3"}, {"beta/x.dat", "b"}});
  std::ofstream(collection / "damaged.zip") << "not a zipfile at all";
  std::ofstream(collection / "notes.txt") << "read me";
  hvtest::RunResult r = m.hvdos({"import", collection.string()});
  EXPECT_EQ(r.exit_code, 1) << r.stdout_bytes;
  const std::string& out = r.stdout_bytes;
  EXPECT_NE(out.find("2 zipfiles adopted, 0 adopted before, 2 skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("ALPHA         2"), std::string::npos) << out;
  EXPECT_NE(out.find("(its own)"), std::string::npos) << out;
  EXPECT_NE(out.find("BETA          3"), std::string::npos) << out;
  EXPECT_NE(out.find("PLAY"), std::string::npos) << out;
  EXPECT_NE(out.find("damaged.zip: not a zipfile"), std::string::npos) << out;
  EXPECT_NE(out.find("notes.txt: not a zipfile"), std::string::npos) << out;
  // On a pipe: a plain line a zipfile, no progress bar drawn in place.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("alpha.zip: adopted as ALPHA (2 files)"), std::string::npos) << out;

  python_zip("collection/gamma.zip", {{"G.TXT", "g"}});
  r = m.hvdos({"import", collection.string()});
  EXPECT_NE(r.stdout_bytes.find("1 zipfile adopted, 2 adopted before, 2 skipped"),
            std::string::npos)
      << r.stdout_bytes;
  EXPECT_TRUE(m.exists("C:\\HV\\GAMMA.ZIP"));
  EXPECT_FALSE(m.exists("C:\\HV\\ALPHA~1.ZIP"));
}

// A zipfile is known by its bytes: downloaded again (a new time, another name or
// folder), it was adopted before; other bytes of the same size are a new application.
TEST_F(Adoption, AZipfileDownloadedAgainWasAdoptedBefore) {
  fs::path first = python_zip("keen.zip", {{"KEEN.EXE", "MZ"}, {"DATA.TXT", "level 1"}});
  ASSERT_EQ(m.hvdos({"import", first.string()}).exit_code, 0);
  ASSERT_TRUE(m.exists("C:\\HV\\KEEN.ZIP"));
  const fs::path again = dir_ / "downloads" / "keen (1).zip";
  fs::create_directories(again.parent_path());
  fs::copy_file(first, again);
  fs::last_write_time(again, fs::last_write_time(first) + std::chrono::hours(24));
  hvtest::RunResult r = m.hvdos({"import", again.string()});
  EXPECT_NE(r.stdout_bytes.find("was adopted before as C:\\HV\\KEEN.ZIP"), std::string::npos)
      << r.stdout_bytes;
  EXPECT_FALSE(m.exists("C:\\HV\\KEEN~1.ZIP"));
  // The same size, other bytes: another application.
  fs::path other = python_zip("keen2.zip", {{"KEEN.EXE", "MZ"}, {"DATA.TXT", "level 2"}});
  ASSERT_EQ(fs::file_size(other), fs::file_size(first));
  fs::rename(other, dir_ / "downloads" / "keen.zip");
  r = m.hvdos({"import", (dir_ / "downloads" / "keen.zip").string()});
  EXPECT_NE(r.stdout_bytes.find("as C:\\HV\\KEEN~1.ZIP"), std::string::npos) << r.stdout_bytes;
}

// What a collection holds besides zipfiles is skipped for what it is: a link (the
// collection's walk follows none, so a link to a zipfile is named as a link), a device
// or a pipe, a file of another kind.
TEST_F(Adoption, ACollectionSaysWhyWhatIsNoZipfileThereIsSkipped) {
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  python_zip("collection/alpha.zip", {{"ALPHA.EXE", "MZ"}});
  fs::path outside = python_zip("elsewhere.zip", {{"E.TXT", "e"}});
  fs::create_symlink(outside, collection / "linked.zip");
  fs::create_symlink(dir_ / "nothing.zip", collection / "dangling.zip");
  ASSERT_EQ(::mkfifo((collection / "fifo.zip").c_str(), 0644), 0);
  std::ofstream(collection / "notes.txt") << "read me";
  const std::string out = m.hvdos({"import", collection.string()}).stdout_bytes;
  for (const char* said : {"linked.zip: skipped, a link (links are not followed)",
                           "dangling.zip: skipped, a link (links are not followed)",
                           "fifo.zip: skipped, not a regular file",
                           "notes.txt: skipped, not a zipfile", "alpha.zip: adopted as ALPHA"})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  EXPECT_FALSE(m.exists("C:\\HV\\LINKED.ZIP"));
}

TEST_F(Adoption, TheProgressBarIsDrawnInPlaceOnATerminal) {
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  python_zip("collection/one.zip", {{"A.TXT", "a"}});
  python_zip("collection/two.zip", {{"B.TXT", "b"}});
  hvtest::TerminalRun t(m, {"import", collection.string()}, 25, 100);
  ASSERT_TRUE(t.read_until("adopted before")) << t.seen();
  EXPECT_EQ(t.wait(), 0);
  EXPECT_NE(t.seen().find("\r[########################] 2/2 zipfiles"), std::string::npos)
      << t.seen();
}

// On a terminal narrower than the bar's line, the line is made to fit: a line that
// wrapped would leave a row behind at every redraw.
TEST_F(Adoption, TheProgressBarFitsTheTerminalsWidth) {
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  for (const char* name : {"one", "two", "three"})
    python_zip(std::string("collection/") + name + ".zip", {{"A.TXT", std::string(3000, name[1])}});
  for (int columns : {40, 60, 80}) {
    SCOPED_TRACE(columns);
    hvtest::Machine fresh;
    hvtest::TerminalRun t(fresh, {"import", collection.string()}, 25, columns);
    ASSERT_TRUE(t.read_until("3 zipfiles adopted")) << t.seen();
    EXPECT_EQ(t.wait(), 0);
    const std::string seen = t.seen();
    const size_t table = seen.find("3 zipfiles adopted");
    size_t bars = 0;
    // Each drawing of the bar: from its carriage return to the next one or the line end.
    for (size_t at = seen.find('\r'); at != std::string::npos && at < table;
         at = seen.find('\r', at + 1)) {
      size_t end = seen.find_first_of("\r\n", at + 1);
      std::string line = seen.substr(at + 1, end - at - 1);
      if (size_t erase = line.find("\x1b[K"); erase != std::string::npos) line.erase(erase);
      if (line.empty()) continue;
      ++bars;
      EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
      EXPECT_NE(line.find("/3"), std::string::npos) << line;
    }
    EXPECT_GE(bars, 2u) << seen;
  }
}

TEST_F(Adoption, TheLibraryTellsEachApplicationAndWhereItsDisksAre) {
  python_zip("tool.zip", {{"TOOL.COM", "\xC3"}, {"T.DAT", "t"}});
  ASSERT_EQ(m.hvdos({"import", (dir_ / "tool.zip").string()}).exit_code, 0);
  m.run("HV TOOL", "5x2", false);  // DRIVE A, the disk prompt, BACKUP
  ASSERT_TRUE(m.exists("A:\\TOOL.ZIP"));
  hvtest::RunResult r = m.hvdos({"library"});
  EXPECT_NE(r.stdout_bytes.find("TOOL"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("(its own)"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("A: disk 1 (zipfile)"), std::string::npos) << r.stdout_bytes;
  r = m.hvdos({"library", "--json"});
  EXPECT_NE(r.stdout_bytes.find("\"name\": \"TOOL\""), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("\"files\": 2"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("\"unzipped\": false"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("\"disks\": [\"A: disk 1 (zipfile)\"]"), std::string::npos)
      << r.stdout_bytes;
}

TEST_F(Adoption, AZipfileWithFilesOutsideItsDirectoryIsAdoptedInPlace) {
  fs::path zip = python_zip("keen.zip", {{"RUN.BAT", run_bat}, {"DATA.TXT", "keen"}});
  ASSERT_EQ(m.hvdos({"import", zip.string(), "C:\\HV\\KEEN.ZIP"}).exit_code, 0);
  hvtest::RunResult r = m.run("HV KEEN", "1x");
  bool told = false;
  for (const std::string& line : hvtest::appeared_lines(r.screen))
    if (line.find("ADOPT C:\\HV\\KEEN.ZIP at the prompt puts all of its files under C:\\KEEN") !=
        std::string::npos)
      told = true;
  EXPECT_TRUE(told);
  r = m.run("ADOPT C:\\HV\\KEEN.ZIP", "", false);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("as C:\\HV\\KEEN.ZIP"), std::string::npos) << r.stdout_bytes;
  m.run("HV KEEN", "1", false);
  EXPECT_EQ(m.read_file("C:\\OUT.TXT"), "keen");
}

// Zipfiles whose entries' data does not read back as their headers say, made here
// byte by byte: each is refused whole, by `hvdos import`, in a collection and by
// ADOPT, with the entry and its fault named, and nothing of it is left in C:\HV.
struct Damage {
  const char* what;
  const char* entry;  // the damaged entry's changes, as arguments of entry() below
  const char* said;   // what the refusal names
};

TEST_F(Adoption, AZipfileWhoseDataIsDamagedIsRefusedWhole) {
  const std::vector<Damage> cases = {
      {"a byte of deflated data flipped", "method=8, level=0, flip=200",
       "QUEST/DATA.DAT: its data does not match its CRC (damaged)"},
      {"a byte of well-compressed data flipped", "method=8, level=9, flip=-2",
       "QUEST/DATA.DAT: its data "},
      {"a wrong CRC in the central directory only", "method=8, central_crc=1", "damaged"},
      {"a wrong CRC in both headers", "method=8, crc=1",
       "QUEST/DATA.DAT: its data does not match its CRC (damaged)"},
      {"an uncompressed size too large", "method=8, size=1",
       "QUEST/DATA.DAT: its data does not match its size (6000 bytes, not 6001) (damaged)"},
      {"an uncompressed size too small", "method=8, size=-1",
       "QUEST/DATA.DAT: its data does not match its size (at least 6000 bytes, not 5999)"},
      {"compressed data cut short", "method=8, cut=12",
       "QUEST/DATA.DAT: its compressed data ends before its last block (damaged)"},
      {"a stored entry with a wrong CRC", "method=0, crc=1",
       "QUEST/DATA.DAT: its data does not match its CRC (damaged)"},
      {"a shrunk entry with a wrong CRC", "method=1, packed='shrunk.bin', crc=1",
       "QUEST/DATA.DAT: its data does not match its CRC (damaged)"},
      {"an imploded entry cut short", "method=6, packed='imploded.bin', cut=40",
       "QUEST/DATA.DAT: its data does not decompress ("},
  };
  const fs::path collection = dir_ / "collection";
  fs::create_directories(collection);
  for (size_t i = 0; i < cases.size(); ++i)
    made_zip("collection/damaged" + std::to_string(i) + ".zip", cases[i].entry);
  // Beside them in a collection, a sound zipfile of both methods made the same way
  // (QUEST.BAT declares RUN).
  made_zip("collection/sound.zip", "method=8");
  made_zip("collection/sound2.zip", "method=1, packed='shrunk.bin'");
  // Deflated into no bytes at all: PKUNZIP reads it as the empty file it is.
  made_zip("collection/sound3.zip", "method=8, empty=True");
  hvtest::RunResult r = m.hvdos({"import", collection.string()});
  EXPECT_EQ(r.exit_code, 1) << r.stdout_bytes;
  const std::string& out = r.stdout_bytes;
  EXPECT_NE(out.find("3 zipfiles adopted, 0 adopted before, " + std::to_string(cases.size()) +
                     " skipped"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("sound.zip: adopted as QUEST (4 files)"), std::string::npos) << out;
  EXPECT_NE(out.find("sound2.zip: adopted as QUEST~1 (4 files)"), std::string::npos) << out;
  EXPECT_NE(out.find("sound3.zip: adopted as QUEST~2 (4 files)"), std::string::npos) << out;
  const size_t skipped = out.find("\nSkipped:\n");
  ASSERT_NE(skipped, std::string::npos) << out;
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NE(out.find("  damaged" + std::to_string(i) + ".zip: ", skipped), std::string::npos)
        << cases[i].what << "\n"
        << out;
  EXPECT_NE(out.find(std::string("  damaged0.zip: ") + cases[0].said, skipped), std::string::npos)
      << out;
  EXPECT_EQ(hv_files(), "QUEST.ZIP\nQUEST~1.ZIP\nQUEST~2.ZIP\n");
  const std::string sound = m.read_file("C:\\HV\\QUEST.ZIP");
  for (const char* app : {"QUEST", "QUEST~1"}) {
    fs::remove(m.host("C:\\OUT.TXT"));
    m.run(std::string("HV ") + app, "1", false);
    EXPECT_EQ(m.read_file("C:\\OUT.TXT"), game_data()) << app;
  }

  for (size_t i = 0; i < cases.size(); ++i) {
    const Damage& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path zip = collection / ("damaged" + std::to_string(i) + ".zip");
    const std::string before = slurp(zip);
    r = m.hvdos({"import", zip.string()});
    EXPECT_EQ(r.exit_code, 2) << r.stdout_bytes;
    EXPECT_NE(r.stderr_bytes.find(c.said), std::string::npos) << r.stderr_bytes;
    EXPECT_NE(r.stderr_bytes.find("damaged"), std::string::npos) << r.stderr_bytes;
    EXPECT_NE(r.stderr_bytes.find("nothing adopted"), std::string::npos) << r.stderr_bytes;
    EXPECT_EQ(r.stdout_bytes.find("Adopted"), std::string::npos) << r.stdout_bytes;
    EXPECT_EQ(slurp(zip), before) << "the host file changed";
    EXPECT_EQ(hv_files(), "QUEST.ZIP\nQUEST~1.ZIP\nQUEST~2.ZIP\n")
        << "something of it is left in C:\\HV";

    // ADOPT on the PC, the zipfile copied to C: as it is.
    ASSERT_EQ(m.hvdos({"import", zip.string(), "C:\\DL.ZIP"}).exit_code, 0);
    r = m.run("ADOPT C:\\DL.ZIP", "", false);
    EXPECT_EQ(r.exit_code, 2) << r.stdout_bytes;
    EXPECT_NE(r.stdout_bytes.find(c.said), std::string::npos) << r.stdout_bytes;
    EXPECT_EQ(hv_files(), "QUEST.ZIP\nQUEST~1.ZIP\nQUEST~2.ZIP\n");
    EXPECT_EQ(m.read_file("C:\\HV\\QUEST.ZIP"), sound);
  }
}

}  // namespace
