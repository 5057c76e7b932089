// The installer's file flow against an in-memory disk: what is left on the disk after
// a run that succeeds and after each kind of failure.
#include "installer/install_flow.h"

#include <gtest/gtest.h>

#include "installer/autoexec_text.h"
#include "tests/installer/fake_file_services.h"

namespace {

const std::string old_autoexec =
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\nSET COMSPEC=C:\\COMMAND.COM\r\n";
const std::string new_autoexec =
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n";

class InstallFlow : public testing::Test {
 protected:
  void SetUp() override {
    fake.disk.files["C:\\AUTOEXEC.BAT"] = old_autoexec;
    fake.disk.files["C:\\HV\\LEN"] = "c:\r\n";
  }
  // Runs the installer; every file it opened must be closed again, whatever happened.
  bool run() {
    const install::Status status = install::run_install(fake);
    EXPECT_EQ(fake.open_handles(), 0);
    last_failure = status.error();
    return status.ok();
  }
  std::string autoexec() const { return fake.content("C:\\AUTOEXEC.BAT"); }
  bool has_temporary(const char* dir = "C:\\HV\\") const {
    return fake.disk.files.count(std::string(dir) + "\xDB\xDD") != 0;
  }

  FakeFileServices fake;
  std::string last_failure;
};

TEST_F(InstallFlow, SuccessLeavesOnlyTheEditedAutoexec) {
  ASSERT_TRUE(run()) << last_failure;
  EXPECT_EQ(autoexec(), new_autoexec);
  EXPECT_EQ(fake.disk.files.size(), 1u) << "no len, no temporary file, no AUTOEXEC.$$$";
}

TEST_F(InstallFlow, TwoRunsAppendTwice) {
  ASSERT_TRUE(run());
  fake.disk.files["C:\\HV\\LEN"] = "c:\r\n";
  ASSERT_TRUE(run());
  EXPECT_EQ(install::split_lines(autoexec())[2], "PATH C:\\DOS;C:\\HV;C:\\HV");
}

// Files of the user's that bear the names of the installer's own files: each is left
// as it was (read-only or not), and the installer works under the next free names.
TEST_F(InstallFlow, LeavesTheUsersFilesOfItsOwnNamesAlone) {
  for (bool read_only : {false, true}) {
    SetUp();
    for (const char* name : {"C:\\HV\\\xDB\xDD", "C:\\AUTOEXEC.$$$", "C:\\AUTOEXE1.$$$"}) {
      fake.disk.files[name] = std::string("the user's ") + name;
      if (read_only) fake.disk.set_read_only(name);
    }
    ASSERT_TRUE(run()) << last_failure;
    EXPECT_EQ(autoexec(), new_autoexec);
    for (const char* name : {"C:\\HV\\\xDB\xDD", "C:\\AUTOEXEC.$$$", "C:\\AUTOEXE1.$$$"}) {
      EXPECT_EQ(fake.content(name), std::string("the user's ") + name) << read_only;
    }
    EXPECT_EQ(fake.disk.files.size(), 4u) << "nothing of the installer's left, " << read_only;
    fake.disk.files.clear();
    for (auto& [path, a] : fake.disk.attributes) a &= ~dos::attr::read_only;
  }
}

TEST(InstallNames, NumberedNamesKeepDirectoryAndExtension) {
  EXPECT_EQ(install::numbered_name("C:\\AUTOEXEC.$$$", 0), "C:\\AUTOEXEC.$$$");
  EXPECT_EQ(install::numbered_name("C:\\AUTOEXEC.$$$", 1), "C:\\AUTOEXE1.$$$");
  EXPECT_EQ(install::numbered_name("C:\\AUTOEXEC.$$$", 42), "C:\\AUTOEX42.$$$");
  EXPECT_EQ(install::numbered_name("\xDB\xDD", 7),
            "\xDB\xDD"
            "7");
  EXPECT_EQ(install::numbered_name("\xDB\xDD", 99),
            "\xDB\xDD"
            "99");
}

// Texts longer than a read block, with a CR LF cut by the block boundary.
TEST_F(InstallFlow, TextsAcrossReadBlocks) {
  for (size_t first : {510u, 511u, 512u, 513u, 1023u, 5000u}) {
    std::string text = std::string(first, 'R') + "\r\nPATH C:\\DOS\r\n" + std::string(first, 'P');
    fake.disk.files["C:\\AUTOEXEC.BAT"] = text;
    fake.disk.files["C:\\HV\\LEN"] = "c:\r\n";
    ASSERT_TRUE(run()) << last_failure;
    EXPECT_EQ(autoexec(), install::edit_autoexec(text, ";C:\\HV")) << first;
    EXPECT_EQ(install::split_lines(autoexec()).size(), 3u) << first;
  }
}

TEST_F(InstallFlow, NoLen) {
  fake.disk.files.erase("C:\\HV\\LEN");
  EXPECT_FALSE(run());
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_EQ(fake.disk.files.size(), 1u);
}

TEST_F(InstallFlow, ReadOnlyLenIsLeftAndNothingHappens) {
  fake.disk.set_read_only("C:\\HV\\LEN");
  EXPECT_FALSE(run());
  EXPECT_TRUE(fake.exists("len"));
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_EQ(fake.disk.files.size(), 2u);
}

TEST_F(InstallFlow, RefusedArgumentStillConsumesLen) {
  for (const char* len : {"C\r\n", "", "\r\n", " \"c\":\r\n"}) {
    fake.disk.files["C:\\HV\\LEN"] = len;
    EXPECT_FALSE(run()) << len;
    EXPECT_FALSE(fake.exists("len"));
    EXPECT_EQ(autoexec(), old_autoexec);
    EXPECT_EQ(fake.disk.files.size(), 1u);
  }
}

TEST_F(InstallFlow, NoAutoexecCreatesNothing) {
  fake.disk.files.erase("C:\\AUTOEXEC.BAT");
  EXPECT_FALSE(run());
  EXPECT_TRUE(fake.disk.files.empty()) << "len consumed, no AUTOEXEC.BAT, no temporary file";
}

TEST_F(InstallFlow, ReadOnlyAutoexecFailsBeforeAnythingIsWritten) {
  fake.disk.set_read_only("C:\\AUTOEXEC.BAT");
  EXPECT_FALSE(run());
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_EQ(fake.disk.files.size(), 1u);
}

// Every name the temporary file could take is a file of the user's.
TEST_F(InstallFlow, TemporaryFileCannotBeCreated) {
  for (int n = 0; n < install::name_tries; ++n) {
    const std::string name = "C:\\HV\\" + install::numbered_name("\xDB\xDD", n);
    fake.disk.files[name] = "old";
    if (n == 0) fake.disk.set_read_only(name);
  }
  EXPECT_FALSE(run());
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_EQ(fake.content("\xDB\xDD"), "old");
  EXPECT_EQ(fake.content(install::numbered_name("\xDB\xDD", install::name_tries - 1)), "old");
  EXPECT_EQ(fake.disk.files.size(), 1u + install::name_tries);
}

// The current directory on a floppy that fills up during the first pass.
TEST_F(InstallFlow, DiskFullInTheFirstPass) {
  fake.change_to("A:\\");
  fake.disk.files.erase("C:\\HV\\LEN");
  fake.disk.files["A:\\LEN"] = "c:\r\n";
  fake.disk.set_free('A', 4 + 20);  // "len" comes back, then 20 bytes
  EXPECT_FALSE(run());
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_FALSE(has_temporary("A:\\")) << "the incomplete temporary file is taken away";
  EXPECT_EQ(fake.disk.files.size(), 1u);
}

// C: fills up while the second pass writes: the temporary file fits, the new
// AUTOEXEC.BAT does not. AUTOEXEC.BAT keeps its whole old text for every point at
// which the disk runs full, and neither the copy nor the temporary file stays.
TEST_F(InstallFlow, DiskFullInTheSecondPassKeepsAutoexecWhole) {
  for (uint64_t room = 0; room < new_autoexec.size(); ++room) {
    SetUp();
    fake.disk.files.erase("C:\\HV\\\xDB\xDD");
    // "len" is given back when it is deleted; the temporary file takes its size.
    fake.disk.set_free('C', new_autoexec.size() - 4 + room);
    EXPECT_FALSE(run()) << room;
    EXPECT_EQ(autoexec(), old_autoexec) << room;
    EXPECT_FALSE(fake.exists("C:\\AUTOEXEC.$$$")) << room;
    EXPECT_FALSE(fake.exists("\xDB\xDD")) << room;
  }
}

TEST_F(InstallFlow, ExactlyEnoughRoomSucceeds) {
  fake.disk.set_free('C', 2 * new_autoexec.size() - 4);
  ASSERT_TRUE(run()) << last_failure;
  EXPECT_EQ(autoexec(), new_autoexec);
}

TEST_F(InstallFlow, FailedReplaceKeepsAutoexec) {
  fake.fail_replace = true;
  EXPECT_FALSE(run());
  EXPECT_EQ(autoexec(), old_autoexec);
  EXPECT_FALSE(fake.exists("C:\\AUTOEXEC.$$$"));
  EXPECT_FALSE(fake.exists("\xDB\xDD"));
}

TEST_F(InstallFlow, CurrentDirectoryIsTheRoot) {
  fake.change_to("C:\\");
  fake.disk.files.erase("C:\\HV\\LEN");
  fake.disk.files["C:\\LEN"] = "d:\r\n";
  ASSERT_TRUE(run()) << last_failure;
  EXPECT_EQ(install::split_lines(autoexec())[2], "PATH C:\\DOS;D:\\HV");
  EXPECT_EQ(fake.disk.files.size(), 1u);
}

}  // namespace
