// DOSBox as the PC's second engine, on fresh machines, headless: a graphics program
// the core cannot show runs in DOSBox on the machine's own folders, and the PC takes
// back its files, its exit code and the drives' bookkeeping.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace fs = std::filesystem;

namespace {

std::string program_bytes(const std::string& file) {
  std::ifstream in(fs::path(REALMODE_TEST_PROGRAMS) / file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string host_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_appeared(const std::string& recording, const std::string& text) {
  int n = 0;
  for (const auto& line : hvtest::appeared_lines(recording))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Every host path below `folder`, relative, bookkeeping files included.
std::set<std::string> host_tree(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    paths.insert(fs::relative(e.path(), folder).string());
  return paths;
}

// The bytes of the zipfile entry whose name ends with `suffix` (any case); "" when none.
std::string zip_entry_bytes(const fs::path& zipfile, std::string suffix) {
  int error = 0;
  zip_t* z = zip_open(zipfile.c_str(), ZIP_RDONLY, &error);
  if (z == nullptr) return "";
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), ::toupper);
  std::string bytes;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (!name.ends_with(suffix)) continue;
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) continue;
    bytes.resize(st.size);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
  }
  zip_close(z);
  return bytes;
}

const char* const refusal_line = "This PC shows text modes only: DRAW.COM asked for video mode 13h";
const char* const restart_line = "DRAW.COM starts again in DOSBox";

class Dosbox : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox here";
    set_dosbox("headless");
    draw_ = program_bytes("draw.com");
    ASSERT_FALSE(draw_.empty());
    m.write_file("C:\\TOOLS\\DRAW.COM", draw_);
  }
  // The machine's setting dosbox=, in place of the one there.
  void set_dosbox(const std::string& value) {
    std::istringstream old(host_text(m.folder() / "machine.cfg"));
    std::string text, line;
    while (std::getline(old, line))
      if (line.rfind("dosbox=", 0) != 0) text += line + "\n";
    std::ofstream(m.folder() / "machine.cfg") << text << "dosbox=" << value << "\n";
  }
  // Runs the lines as a batch file, the last line's errorlevel as the exit code.
  hvtest::RunResult run_lines(const std::string& lines,
                              const std::vector<std::string>& extra_env = {}) {
    m.write_file("C:\\T.BAT", "@echo off\r\n" + lines);
    return m.run_program(hvtest::hvdos_path(), {"/C", "T"}, "", extra_env);
  }
  std::string listed() const { return host_text(m.folder() / "dosbox-programs.cfg"); }
  // No hand-over is left behind in the machine folder.
  void expect_no_hand_over_left() const {
    std::error_code ec;
    const fs::path folder = m.folder() / "dosbox";
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder, ec)) << "left: " << folder;
  }
  hvtest::Machine m;
  std::string draw_;
};

TEST_F(Dosbox, GraphicsProgramStartsAgainInDosboxWithItsFileAndExitCode) {
  m.make_dir("C:\\APP");
  auto first = run_lines("cd \\APP\r\nC:\\TOOLS\\DRAW hello there\r\n");
  EXPECT_EQ(first.exit_code, 3) << first.screen;
  EXPECT_EQ(count_appeared(first.screen, refusal_line), 1) << first.screen;
  EXPECT_EQ(count_appeared(first.screen, restart_line), 1) << first.screen;
  EXPECT_EQ(m.read_file("C:\\APP\\DRAWN.TXT"), "drawn hello there");
  EXPECT_NE(listed().find("\nC:\\TOOLS\\DRAW.COM\n"), std::string::npos) << listed();
  EXPECT_NE(listed().find("# DRAW.COM asked for video mode 13h\n"), std::string::npos);
  expect_no_hand_over_left();

  // Listed now: its next start goes straight to DOSBox, and the list keeps one line.
  fs::remove(m.host("C:\\APP\\DRAWN.TXT"));
  auto second = run_lines("cd \\APP\r\nC:\\TOOLS\\DRAW again\r\n");
  EXPECT_EQ(second.exit_code, 3) << second.screen;
  EXPECT_EQ(count_appeared(second.screen, "This PC"), 0) << second.screen;
  EXPECT_EQ(m.read_file("C:\\APP\\DRAWN.TXT"), "drawn again");
  const std::string list = listed();
  EXPECT_EQ(list.find("C:\\TOOLS\\DRAW.COM"), list.rfind("C:\\TOOLS\\DRAW.COM")) << list;
  // Our PC sees the file DOSBox made as any other, with the archive bit a DOS create
  // gives it; DRAW.COM, only read, gets none.
  auto dir = m.run("dir C:\\APP");
  EXPECT_EQ(count_appeared(dir.screen, "DRAWN    TXT"), 1) << dir.screen;
  EXPECT_EQ(m.run("attrib C:\\APP\\*.*", "", false).stdout_bytes,
            "A              C:\\APP\\DRAWN.TXT\r\n");
  EXPECT_EQ(m.run("attrib C:\\TOOLS\\DRAW.COM", "", false).stdout_bytes,
            "               C:\\TOOLS\\DRAW.COM\r\n");
}

// The host went down while DOSBox ran (its process is gone): the machine's next boot,
// or its next hand-over, puts that one's bookkeeping back where it belongs.
TEST_F(Dosbox, HandOverThatDidNotComeBackIsPutRightByTheNextBootOrHandOver) {
  m.make_dir("C:\\OLD");
  ASSERT_EQ(run_lines("echo a> C:\\OLD\\A.TXT\r\necho b> C:\\OLD\\B.TXT\r\n").exit_code, 0);
  const fs::path old = m.host("C:\\OLD");
  const std::string order = host_text(old / ".hvdos-order");
  ASSERT_EQ(order, "A.TXT\nB.TXT\n");
  struct Case {
    const char* next;  // the next run on the machine
    int exit_code;
  };
  for (const Case& c : std::vector<Case>{{"ver\r\n", 0}, {"C:\\TOOLS\\DRAW\r\n", 3}}) {
    // What a hand-over of a process that no longer runs left: its bookkeeping aside.
    const fs::path left = m.folder() / "dosbox" / "999999";
    fs::create_directories(left / "aside" / "C" / "OLD");
    fs::rename(old / ".hvdos-order", left / "aside" / "C" / "OLD" / ".hvdos-order");
    std::ofstream(left / "roots") << "C " << m.drive('C').string() << "\n";

    auto r = run_lines(c.next);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.next << r.screen;
    EXPECT_EQ(host_text(old / ".hvdos-order"), order) << c.next;
    EXPECT_FALSE(fs::exists(left)) << c.next;
  }
}

// The disk now in A: is DOSBox's A:, a folder disk or an image disk alike (a machine
// of its own each), and what the program wrote there is on the disk for our PC
// afterwards.
TEST_F(Dosbox, ProgramOnTheFloppyInADrawsThereThroughDosbox) {
  for (bool image : {false, true}) {
    hvtest::Machine own;
    std::ofstream(own.folder() / "machine.cfg", std::ios::app) << "dosbox=headless\n";
    own.write_file("C:\\TOOLS\\DRAW.COM", draw_);
    if (image) {
      ASSERT_EQ(own.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
      ASSERT_TRUE(fs::is_regular_file(own.folder() / "A" / "DISK1.img"));
    }
    own.write_file("C:\\T.BAT", "@echo off\r\nA:\r\nC:\\TOOLS\\DRAW floppy\r\n");
    auto r = own.run_program(hvtest::hvdos_path(), {"/C", "T"});
    EXPECT_EQ(r.exit_code, 3) << image << r.screen;
    auto type = own.run("type A:\\DRAWN.TXT");
    EXPECT_EQ(count_appeared(type.screen, "drawn floppy"), 1) << image << type.screen;
    EXPECT_EQ(fs::exists(own.folder() / "A" / "DISK1" / "DRAWN.TXT"), !image);
  }
}

TEST_F(Dosbox, ProgramThatWroteAFileFirstIsNotStartedAgainButListed) {
  auto first = run_lines("C:\\TOOLS\\DRAW W\r\n");
  EXPECT_EQ(first.exit_code, 255) << first.screen;
  EXPECT_EQ(m.read_file("C:\\EARLY.TXT"), "early\r\n");
  EXPECT_FALSE(m.exists("C:\\DRAWN.TXT")) << "not started again";
  EXPECT_EQ(count_appeared(first.screen, refusal_line), 1) << first.screen;
  EXPECT_EQ(count_appeared(first.screen,
                           "DRAW.COM changed files already: it runs in DOSBox from its next start"),
            1)
      << first.screen;
  EXPECT_NE(listed().find("\nC:\\TOOLS\\DRAW.COM\n"), std::string::npos) << listed();

  auto next = run_lines("C:\\TOOLS\\DRAW W\r\n");
  EXPECT_EQ(next.exit_code, 3) << next.screen;
  EXPECT_EQ(m.read_file("C:\\DRAWN.TXT"), "drawn W");
}

// A listed program whose standard output goes to a file or to the host's pipe: what it
// writes in DOSBox arrives there, as from the core, and the screen stays DOSBox's own.
TEST_F(Dosbox, StandardOutputOfAProgramInDosboxGoesWhereTheLineSentIt) {
  m.write_file("C:\\TOOLS\\EXITCODE.COM", program_bytes("exitcode.com"));
  std::ofstream(m.folder() / "dosbox-programs.cfg") << "C:\\TOOLS\\EXITCODE.COM\n";
  struct Case {
    const char* lines;
    int code;
    const char* file;   // C:\OUT.TXT afterwards; nullptr: none made
    const char* piped;  // what reached hvdos's standard output
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\TOOLS\\EXITCODE 5 > C:\\OUT.TXT\r\n", 5, "exit code 5\r\n", ""},
           {"C:\\TOOLS\\EXITCODE 6 > C:\\OUT.TXT\r\nC:\\TOOLS\\EXITCODE 7 >> C:\\OUT.TXT\r\n", 7,
            "exit code 6\r\nexit code 7\r\n", ""},
           {"C:\\TOOLS\\EXITCODE 8\r\n", 8, nullptr, "exit code 8\r\n"},
           {"C:\\TOOLS\\EXITCODE 9 > NUL\r\n", 9, nullptr, ""},
       }) {
    std::error_code ec;
    fs::remove(m.host("C:\\OUT.TXT"), ec);
    auto r = run_lines(c.lines);
    EXPECT_EQ(r.exit_code, c.code) << c.lines << r.screen;
    EXPECT_EQ(count_appeared(r.screen, "This PC"), 0) << r.screen;
    if (c.file)
      EXPECT_EQ(m.read_file("C:\\OUT.TXT"), c.file) << c.lines;
    else
      EXPECT_FALSE(m.exists("C:\\OUT.TXT")) << c.lines;
    EXPECT_EQ(r.stdout_bytes, c.piped) << c.lines;
    expect_no_hand_over_left();
  }
}

// A listed program whose standard input is a file (or NUL) reads that file in DOSBox,
// from where the handle stands, and ends at its end instead of waiting for keys that
// no one types into a DOSBox without a window.
TEST_F(Dosbox, StandardInputOfAProgramInDosboxIsTheFileTheLineNamed) {
  m.write_file("C:\\TOOLS\\UPCASE.COM", program_bytes("upcase.com"));
  m.write_file("C:\\IN.TXT", "hello, dosbox\r\n");
  std::ofstream(m.folder() / "dosbox-programs.cfg") << "C:\\TOOLS\\UPCASE.COM\n";
  struct Case {
    const char* lines;
    int code;  // the bytes it read (TYPE leaves the errorlevel as it was)
    const char* piped;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\TOOLS\\UPCASE < C:\\IN.TXT\r\n", 15, "HELLO, DOSBOX\r\n"},
           {"C:\\TOOLS\\UPCASE < C:\\IN.TXT > C:\\OUT.TXT\r\ntype C:\\OUT.TXT\r\n", 15,
            "HELLO, DOSBOX\r\n"},
           {"C:\\TOOLS\\UPCASE < NUL\r\n", 0, ""},
       }) {
    auto r = run_lines(c.lines);
    EXPECT_EQ(r.exit_code, c.code) << c.lines << r.screen;
    EXPECT_EQ(r.stdout_bytes, c.piped) << c.lines;
    expect_no_hand_over_left();
  }
}

TEST_F(Dosbox, UserRemovesTheLineAndTheProgramRunsInTheCoreAgain) {
  std::ofstream(m.folder() / "dosbox-programs.cfg")
      << "# by hand\nC:\\TOOLS\\DRAW.COM\nc:\\other\\x.com\n";
  auto listed_run = run_lines("C:\\TOOLS\\DRAW\r\n");
  EXPECT_EQ(listed_run.exit_code, 3) << listed_run.screen;
  EXPECT_EQ(count_appeared(listed_run.screen, "This PC"), 0) << listed_run.screen;

  std::ofstream(m.folder() / "dosbox-programs.cfg") << "# by hand\nc:\\other\\x.com";
  auto unlisted = run_lines("C:\\TOOLS\\DRAW W\r\n");
  EXPECT_EQ(count_appeared(unlisted.screen, "DRAW.COM changed files already"), 1)
      << unlisted.screen;
  // Listed again after a line the user left without its line break.
  EXPECT_EQ(
      listed(),
      "# by hand\nc:\\other\\x.com\n# DRAW.COM asked for video mode 13h\nC:\\TOOLS\\DRAW.COM\n");
}

TEST_F(Dosbox, WhereDosboxCannotRunTheProgramEndsAsInTheCore) {
  struct Case {
    const char* setting;
    std::vector<std::string> env;
    int told;  // lines saying that dosbox is missing
  };
  for (const Case& c : std::vector<Case>{
           {"off", {}, 0},
           {"headless", {"HVDOS_DOSBOX=/nonexistent/dosbox"}, 1},
       }) {
    set_dosbox(c.setting);
    auto r = run_lines("C:\\TOOLS\\DRAW\r\nC:\\TOOLS\\DRAW\r\n", c.env);
    EXPECT_EQ(r.exit_code, 255) << c.setting << r.screen;
    EXPECT_EQ(count_appeared(r.screen, refusal_line), 2) << r.screen;
    EXPECT_EQ(count_appeared(r.screen, "DOSBox"), c.told) << r.screen;
    EXPECT_EQ(count_appeared(r.screen,
                             "Such programs run in DOSBox, which is not installed here (apt "
                             "install dosbox)"),
              c.told)
        << r.screen;
    EXPECT_FALSE(fs::exists(m.folder() / "dosbox-programs.cfg")) << c.setting;
    EXPECT_FALSE(m.exists("C:\\DRAWN.TXT")) << c.setting;
  }
}

// A DOSBox that ends without running the program (it crashed, or its window was
// closed): the program ends abnormally with a line that says so, and the drives'
// bookkeeping is back.
TEST_F(Dosbox, DosboxThatLeavesNoExitCodeEndsTheProgramAbnormally) {
  ASSERT_EQ(run_lines("echo a> C:\\A.TXT\r\n").exit_code, 0);
  const std::string order = host_text(m.drive('C') / ".hvdos-order");
  ASSERT_NE(order.find("A.TXT\n"), std::string::npos);
  auto r = run_lines("C:\\TOOLS\\DRAW\r\n", {"HVDOS_DOSBOX=/bin/false"});
  EXPECT_EQ(r.exit_code, 255) << r.screen;
  EXPECT_EQ(
      count_appeared(r.screen, "DOSBox did not run DRAW.COM: DOSBox ended without its exit code"),
      1)
      << r.screen;
  EXPECT_EQ(host_text(m.drive('C') / ".hvdos-order"), order);
  expect_no_hand_over_left();
}

TEST_F(Dosbox, DelStarInDosboxLeavesTheBookkeepingAndHostNamesSound) {
  // Files made through DOS (an order file), a long host name (an alias), a directory.
  m.make_dir("C:\\KEEP");
  std::ofstream(m.host("C:\\KEEP") / "Long Notes File.text") << "long\n";
  ASSERT_EQ(run_lines("cd \\KEEP\r\necho one> ONE.TXT\r\necho two> TWO.TXT\r\nmd SUB\r\n"
                      "echo three> SUB\\THREE.TXT\r\ndir > nul\r\n")
                .exit_code,
            0);
  const fs::path keep = m.host("C:\\KEEP");
  const std::string alias_before = host_text(keep / ".hvdos-alias");
  ASSERT_NE(alias_before.find("LONGNO~1.TEX/Long Notes File.text"), std::string::npos)
      << alias_before;
  const std::string sub_order_before = host_text(keep / "SUB" / ".hvdos-order");
  ASSERT_FALSE(sub_order_before.empty());

  auto r = run_lines("cd \\KEEP\r\nC:\\TOOLS\\DRAW D\r\n");
  EXPECT_EQ(r.exit_code, 3) << r.screen;
  // DEL *.* took the files; the bookkeeping, the directory and its files stay.
  EXPECT_EQ(host_tree(keep), (std::set<std::string>{".hvdos-alias", ".hvdos-order", "DRAWN.TXT",
                                                    "SUB", "SUB/.hvdos-order", "SUB/THREE.TXT"}));
  EXPECT_EQ(host_text(keep / ".hvdos-alias"), alias_before);
  EXPECT_EQ(host_text(keep / "SUB" / ".hvdos-order"), sub_order_before);
  expect_no_hand_over_left();

  // The order goes on: the file DOSBox made lists before one made after it.
  auto after = run_lines("cd \\KEEP\r\necho four> FOUR.TXT\r\ndir\r\n");
  std::vector<std::string> lines;
  std::istringstream out(after.stdout_bytes);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  auto at = [&](const std::string& name) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.rfind(name, 0) == 0; }) -
           lines.begin();
  };
  EXPECT_LT(at("DRAWN    TXT"), at("FOUR     TXT")) << after.stdout_bytes;
  EXPECT_LT(at("FOUR     TXT"), static_cast<long>(lines.size())) << after.stdout_bytes;
  EXPECT_EQ(after.stdout_bytes.find("ONE      TXT"), std::string::npos) << after.stdout_bytes;
  EXPECT_EQ(after.stdout_bytes.find("HVDOS"), std::string::npos) << after.stdout_bytes;
  // A file made again under the deleted long name's alias gets its host name back.
  ASSERT_EQ(run_lines("echo back> C:\\KEEP\\LONGNO~1.TEX\r\n").exit_code, 0);
  EXPECT_EQ(host_text(keep / "Long Notes File.text"), "back\r\n");
}

TEST_F(Dosbox, TreeWithLongHostNamesKeepsItsNamesThroughAHandOver) {
  m.make_dir("C:\\TREE");
  const fs::path tree = m.host("C:\\TREE");
  fs::create_directories(tree / "Long Folder Name");
  std::ofstream(tree / "Long Folder Name" / "Some Long File.text") << "inside\n";
  std::ofstream(tree / "My Document.txt") << "mine\n";
  std::ofstream(tree / "readme.txt") << "read me\n";
  fs::create_directories(tree / "sub dir");
  std::ofstream(tree / "sub dir" / "x.txt") << "x\n";
  auto dir_before = m.run("dir C:\\TREE");
  const std::set<std::string> before = host_tree(tree);
  const std::string aliases = host_text(tree / ".hvdos-alias");
  ASSERT_NE(aliases.find("MYDOCU~1.TXT/My Document.txt"), std::string::npos) << aliases;

  auto r = run_lines("cd \\TREE\r\nC:\\TOOLS\\DRAW tree\r\n");
  EXPECT_EQ(r.exit_code, 3) << r.screen;
  // The file DOSBox made is in the directory's order now.
  std::set<std::string> expected = before;
  expected.insert("DRAWN.TXT");
  expected.insert(".hvdos-order");
  EXPECT_EQ(host_tree(tree), expected);
  EXPECT_EQ(host_text(tree / ".hvdos-alias"), aliases);
  EXPECT_EQ(m.read_file("C:\\TREE\\DRAWN.TXT"), "drawn tree");
  // Our PC shows the same aliases as before, and reaches the files through them.
  auto dir_after = m.run("dir C:\\TREE");
  for (const char* name :
       {"MYDOCU~1 TXT", "LONGFO~1     <DIR>", "SUBDIR~1     <DIR>", "README   TXT"})
    EXPECT_EQ(count_appeared(dir_after.screen, name), count_appeared(dir_before.screen, name))
        << name << "\n"
        << dir_after.screen;
  auto type = m.run("type C:\\TREE\\LONGFO~1\\SOMELO~1.TEX");
  EXPECT_EQ(count_appeared(type.screen, "inside"), 1) << type.screen;
}

TEST_F(Dosbox, CommandWordThroughHvZipRunAndNozipKeepsItsFileInTheZipfile) {
  m.write_file("C:\\PAINT\\PAINT.BAT", "@echo off\r\ndraw run\r\n");
  m.write_file("C:\\PAINT\\DRAW.COM", draw_);
  const fs::path zipfile = m.host("C:\\HV") / "PAINT.ZIP";

  hvtest::RunResult zip = hvtest::run_hv(m, "PAINT", "1");  // ZIP
  ASSERT_TRUE(fs::exists(zipfile)) << hvtest::shown(zip);
  EXPECT_FALSE(m.exists("C:\\PAINT"));

  hvtest::RunResult run = hvtest::run_hv(m, "PAINT", "1");  // RUN: unzip, run, zip back
  EXPECT_EQ(count_appeared(run.screen, restart_line), 1) << hvtest::shown(run);
  EXPECT_EQ(
      hvtest::count_lines(run, " The run of PAINT did not complete: the lines above say why."), 0)
      << hvtest::shown(run);
  EXPECT_EQ(hvtest::count_lines(run, "Updating..."), 1) << hvtest::shown(run);
  EXPECT_FALSE(m.exists("C:\\PAINT"));
  EXPECT_EQ(zip_entry_bytes(zipfile, "DRAWN.TXT"), "drawn run");

  // NOZIP, NO at the delete question: the directory stays with the file, and the
  // zipfile is brought up to date with it. Listed now, the program goes straight to
  // DOSBox; the file the run makes is taken out of the zipfile first.
  {
    int error = 0;
    zip_t* z = zip_open(zipfile.c_str(), 0, &error);
    ASSERT_NE(z, nullptr);
    zip_int64_t at = zip_name_locate(z, "PAINT/DRAWN.TXT", ZIP_FL_NOCASE);
    ASSERT_GE(at, 0);
    zip_delete(z, static_cast<zip_uint64_t>(at));
    ASSERT_EQ(zip_close(z), 0);
  }
  hvtest::RunResult nozip = hvtest::run_hv(m, "PAINT", "22");
  EXPECT_EQ(count_appeared(nozip.screen, "This PC"), 0) << hvtest::shown(nozip);
  EXPECT_EQ(m.read_file("C:\\PAINT\\DRAWN.TXT"), "drawn run") << hvtest::shown(nozip);
  EXPECT_EQ(zip_entry_bytes(zipfile, "DRAWN.TXT"), "drawn run") << hvtest::shown(nozip);
  EXPECT_NE(listed().find("C:\\PAINT\\DRAW.COM"), std::string::npos) << listed();
}

}  // namespace
