// The manager's services on a real machine of our PC: this test process starts as a
// DOS program would (dos::start) on a fresh machine in a temporary folder.
#include "manager/dos_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/machine.h"
#include "platform/dos.h"
#include "tests/toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {

fs::path machine;

std::string host_bytes(const std::string& dos_path) {
  auto host = dos::host_path(dos_path);
  if (!host) return "<no host path>";
  std::ifstream in(*host, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool dos_exists(const std::string& dos_path) {
  return dos::get_attributes(dos_path).ok();
}

void make_file(const std::string& path, const std::string& bytes, uint8_t attributes = 0) {
  auto h = dos::create(path);
  ASSERT_TRUE(h.ok()) << path;
  dos::write(*h, bytes);
  dos::close(*h);
  if (attributes) dos::set_attributes(path, attributes | dos::attr::archive);
}

}  // namespace

namespace hv {
namespace {

// The services under test, made once dos::start has run.
DosServices& svc() {
  static DosServices services;
  return services;
}

class ServicesOnDos : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dos::set_current_drive(dos::drive_c);
    dos::change_directory("C:\\");
    dos::make_directory("\\SVC");
    dos::make_directory("\\SVC\\SUB");
    dos::make_directory("\\SVC\\ONLYSUB");
    dos::make_directory("\\SVC\\ONLYSUB\\DEEP");
    dos::make_directory("\\SVC\\EMPTY");
    dos::make_directory("\\SVC\\HIDONLY");
    make_file("\\SVC\\A.TXT", "aaaa");
    make_file("\\SVC\\RO.TXT", "rr", dos::attr::read_only);
    make_file("\\SVC\\HID.TXT", "hhhhhhhh", dos::attr::hidden);
    make_file("\\SVC\\SYS.TXT", "ssssssssssssssss", dos::attr::system);
    make_file("\\SVC\\ZERO.DAT", "");
    make_file("\\SVC\\SUB\\IN.TXT", "in");
    make_file("\\SVC\\ONLYSUB\\DEEP\\X.TXT", "x");
    make_file("\\SVC\\HIDONLY\\H.TXT", "h", dos::attr::hidden);
    svc();  // takes the PATH value, as the manager does at start-up
  }
};

TEST_F(ServicesOnDos, ExistsCountsNormalFilesByItsRules) {
  const struct {
    const char* pattern;
    bool exists;
  } cases[] = {
      {"\\SVC\\A.TXT", true},
      {"\\svc\\a.txt", true},
      {"\\SVC\\RO.TXT", true},    // read-only counts
      {"\\SVC\\HID.TXT", false},  // hidden does not
      {"\\SVC\\SYS.TXT", false},  // nor system
      {"\\SVC\\*.TXT", true},
      {"\\SVC\\*.ZZZ", false},
      {"\\SVC\\SUB\\", true},  // "\" at the end: *.*
      {"\\SVC\\SUB", true},    // a directory that holds a file
      {"\\SVC\\SUB\\*.*", true},
      {"\\SVC\\ONLYSUB", false},  // only a subdirectory
      {"\\SVC\\ONLYSUB\\*.*", false},
      {"\\SVC\\ONLYSUB\\nul", true},  // but it exists
      {"\\SVC\\EMPTY\\nul", true},
      {"\\SVC\\EMPTY", false},
      {"\\SVC\\EMPTY\\*.*", false},
      {"\\SVC\\NONE\\nul", false},
      {"\\SVC\\NONE\\*.*", false},
      {"\\SVC\\HIDONLY\\*.*", false},
      {"C:\\SVC\\A.TXT", true},
      {"SVC\\A.TXT", true},  // relative to the root, the current directory
      // A device is found in every directory, but it is no file: HV CON has no zipfile.
      {"\\SVC\\CON.ZIP", false},
      {"\\SVC\\prn", false},
      {"\\SVC\\LPT1.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(svc().exists(c.pattern), c.exists) << c.pattern;
}

TEST_F(ServicesOnDos, SizeSumAddsWhatExistsWouldMatch) {
  EXPECT_EQ(svc().size_sum("\\SVC\\*.*"), "6");  // A.TXT and RO.TXT; not hidden, system, subdirs
  EXPECT_EQ(svc().size_sum("\\SVC\\SUB"), "2");
  EXPECT_EQ(svc().size_sum("\\SVC\\ZERO.DAT"), "0");
  EXPECT_EQ(svc().size_sum("\\SVC\\NONE\\*.*"), "0");
  EXPECT_EQ(svc().size_sum("\\SVC\\ONLYSUB\\*.*"), "0");
}

// The files exists would count, in directory order, with their sizes and attributes:
// the disk-set flows read the archive bit of the splitfiles from it.
TEST_F(ServicesOnDos, ListFilesGivesWhatExistsWouldMatch) {
  dos::make_directory("\\LST");
  make_file("\\LST\\SET.2", "22");
  make_file("\\LST\\SET.1", "1");
  make_file("\\LST\\SET.ZIP", "zip");
  make_file("\\LST\\SET.3", "", dos::attr::hidden);
  dos::set_attributes("\\LST\\SET.1", 0);  // copied: the archive bit cleared
  const std::vector<FileEntry> files = svc().list_files("\\LST\\SET.??");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "SET.2");  // made first
  EXPECT_EQ(files[0].size, 2);
  EXPECT_NE(files[0].attributes & archive_attribute, 0);
  EXPECT_EQ(files[1].name, "SET.1");
  EXPECT_EQ(files[1].attributes & archive_attribute, 0);
  EXPECT_EQ(svc().list_files("\\LST").size(), 3u);  // a directory: its files
  EXPECT_TRUE(svc().list_files("\\LST\\NONE.*").empty());
  svc().make_directory("\\LST\\NEW");
  EXPECT_TRUE(svc().exists("\\LST\\NEW\\nul"));
}

TEST_F(ServicesOnDos, FreeSpaceOfADriveOrTheCurrentOne) {
  EXPECT_EQ(svc().free_space("A:"), "1457664");
  EXPECT_EQ(svc().free_space("b:"), "1457664");
  EXPECT_EQ(svc().free_space("D:"), "0");
  EXPECT_EQ(svc().free_space("Q:"), "0");
  const std::string c = svc().free_space("C:");
  EXPECT_NE(c, "0");
  EXPECT_EQ(c.find_first_not_of("0123456789"), std::string::npos) << c;
  EXPECT_EQ(svc().free_space(""), c);
  EXPECT_EQ(svc().free_space("C"), c);
}

TEST_F(ServicesOnDos, CopyFilesTellsCompleteOrIncomplete) {
  dos::make_directory("\\OUT");
  EXPECT_EQ(svc().copy_files("\\SVC\\*.TXT", "\\OUT"), CopyOutcome::complete);
  EXPECT_EQ(host_bytes("\\OUT\\A.TXT"), "aaaa");
  EXPECT_EQ(host_bytes("\\OUT\\RO.TXT"), "rr");
  EXPECT_FALSE(dos_exists("\\OUT\\HID.TXT"));
  // The copy keeps the source's date and time.
  dos::FindState a, b;
  EXPECT_EQ(dos::find_first("\\SVC\\A.TXT", 0, a)->time,
            dos::find_first("\\OUT\\A.TXT", 0, b)->time);

  EXPECT_EQ(svc().copy_files("\\SVC\\A.TXT", "\\OUT\\B.TXT"), CopyOutcome::complete);
  EXPECT_EQ(host_bytes("\\OUT\\B.TXT"), "aaaa");
  EXPECT_EQ(svc().copy_files("\\SVC\\A.TXT", "\\OUT\\"), CopyOutcome::complete);

  EXPECT_EQ(svc().copy_files("\\SVC\\NOTHERE.TXT", "\\OUT"), CopyOutcome::incomplete);
  EXPECT_EQ(svc().copy_files("\\SVC\\A.TXT", "\\NODIR\\A.TXT"), CopyOutcome::incomplete);
  // A file copied onto itself is left whole.
  EXPECT_EQ(svc().copy_files("\\SVC\\A.TXT", "\\SVC"), CopyOutcome::incomplete);
  EXPECT_EQ(host_bytes("\\SVC\\A.TXT"), "aaaa");
}

TEST_F(ServicesOnDos, CopyToAFullFloppyIsIncompleteAndLeavesNoTruncatedFile) {
  {
    auto h = dos::create("\\BIG.DAT");
    ASSERT_TRUE(h.ok());
    const std::string piece(65536, 'b');
    for (int i = 0; i < 24; ++i) dos::write(*h, piece);  // 1.5 MB, more than a 1.44 MB disk
    dos::close(*h);
  }
  EXPECT_EQ(svc().copy_files("\\BIG.DAT", "A:\\"), CopyOutcome::disk_full);
  EXPECT_FALSE(dos_exists("A:\\BIG.DAT"));
  EXPECT_EQ(svc().free_space("A:"), "1457664");
  dos::remove("\\BIG.DAT");
}

TEST_F(ServicesOnDos, DeleteFilesLeavesReadOnlyAndHiddenFiles) {
  dos::make_directory("\\DEL");
  make_file("\\DEL\\ONE.TXT", "1");
  make_file("\\DEL\\TWO.TXT", "2");
  make_file("\\DEL\\KEEP.DAT", "k");
  make_file("\\DEL\\RO.TXT", "r", dos::attr::read_only);
  make_file("\\DEL\\HID.TXT", "h", dos::attr::hidden);
  svc().delete_files("\\DEL\\*.TXT");
  EXPECT_FALSE(dos_exists("\\DEL\\ONE.TXT"));
  EXPECT_FALSE(dos_exists("\\DEL\\TWO.TXT"));
  EXPECT_TRUE(dos_exists("\\DEL\\KEEP.DAT"));
  EXPECT_TRUE(dos_exists("\\DEL\\RO.TXT"));
  EXPECT_TRUE(dos_exists("\\DEL\\HID.TXT"));
  svc().delete_files("\\DEL\\NONE.*");  // nothing matches: nothing happens
  EXPECT_TRUE(dos_exists("\\DEL\\KEEP.DAT"));
}

TEST_F(ServicesOnDos, AppendLineAddsTextAndCrLfThroughTheEscapeForms) {
  dos::make_directory("\\APP");
  svc().append_line("\\APP\\T.BAT", "@echo off");
  svc().append_line("\\APP\\T.BAT", "play");
  svc().append_line("\\APP\\T.BAT", "");
  svc().append_line("\\APP\\T.BAT", "\\\\65\\#x");
  EXPECT_EQ(host_bytes("\\APP\\T.BAT"), "@echo off\r\nplay\r\n\r\nA\x1bx\r\n");
  svc().append_line("\\NODIR\\T.BAT", "lost");  // writes nothing, goes on
  EXPECT_FALSE(dos_exists("\\NODIR\\T.BAT"));
}

TEST_F(ServicesOnDos, RedirectOutputSendsStandardOutputToAFileAndRestores) {
  dos::make_directory("\\RED");
  {
    Redirect to_file(svc(), "\\RED\\OUT.TXT");
    EXPECT_EQ(svc().output_mode(), OutputMode::standard);
    svc().write_text("one\\#");
    svc().run_command("echo two");
  }
  EXPECT_EQ(svc().output_mode(), OutputMode::direct);
  const std::string bytes = host_bytes("\\RED\\OUT.TXT");
  EXPECT_TRUE(bytes.starts_with("one\x1b")) << bytes;
  EXPECT_NE(bytes.find("two"), std::string::npos) << bytes;
  {
    Redirect again(svc(), "\\RED\\OUT.TXT");  // created anew
  }
  EXPECT_EQ(host_bytes("\\RED\\OUT.TXT"), "");
  {
    Redirect to_nul(svc(), "nul");
    svc().run_command("echo gone");
  }
  dos::FindState state;
  int files = 0;
  for (auto e = dos::find_first("\\RED\\*.*", 0, state); e.ok(); e = dos::find_next(state)) ++files;
  EXPECT_EQ(files, 1) << "only OUT.TXT; NUL is no file";
}

TEST_F(ServicesOnDos, ChangeDirectoryAndDriveAreTheMachines) {
  svc().change_directory("\\SVC\\SUB");
  EXPECT_EQ(dos::current_directory(dos::drive_c), "\\SVC\\SUB");
  svc().change_directory("\\NOPE");
  EXPECT_EQ(dos::current_directory(dos::drive_c), "\\SVC\\SUB");
  svc().change_directory("\\");
  EXPECT_EQ(dos::current_directory(dos::drive_c), "\\");
  svc().run_program("A:", "");  // a drive as the program name changes the drive
  EXPECT_EQ(dos::current_drive(), dos::drive_a);
  svc().change_drive("c:");
  EXPECT_EQ(dos::current_drive(), dos::drive_c);
}

TEST_F(ServicesOnDos, RunProgramReachesABatchFileThroughTheInterpreter) {
  dos::make_directory("\\BAT");
  make_file("\\BAT\\MK.BAT", "@echo off\r\nmd \\MADE\r\n");
  dos::change_directory("\\BAT");
  const uint16_t word = svc().run_program("MK", "");
  dos::change_directory("\\");
  EXPECT_TRUE(dos_exists("\\MADE"));
  EXPECT_EQ(word >> 8, 0);
  EXPECT_EQ(dos::last_exit_word(), word);
}

TEST(ArgumentText, PutsOneBlankBeforeEachArgumentAndTrimsTheEnd) {
  EXPECT_EQ(argument_text({"-uexmrP", "GAME", "\\GAME\\*.*"}), " -uexmrP GAME \\GAME\\*.*");
  EXPECT_EQ(argument_text({"-vbs", ""}), " -vbs");
  EXPECT_EQ(argument_text({}), "");
}

}  // namespace
}  // namespace hv

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const hvtest::TempFolder folder("hv-services");
  machine = folder.path() / "machine";
  setenv("HVDOS_MACHINE", machine.c_str(), 1);
  setenv("HVDOS_SCREEN", (folder.path() / "screen").c_str(), 1);
  setenv("HVDOS_LIBEXEC", HV_TEST_LIBEXEC, 1);
  auto image = dos::load_machine_image(dos::installed_machine_image());
  auto prepared =
      image ? dos::prepare_machine(machine, *image) : dos::Result<void, std::string>(image.error());
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  char* args[] = {argv[0], nullptr};
  dos::start(1, args);
  return RUN_ALL_TESTS();
}
