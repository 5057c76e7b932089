// A fresh machine and what preparing it again keeps.
#include "machine.h"

#include <gtest/gtest.h>

#include "host_programs.h"
#include "temp_folder.h"

namespace dos {
namespace {

TEST(FloppyGeometry, FormatsGiveDosCapacities) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"360K", 362496}, {"720K", 730112}, {"1.2M", 1213952}, {"1.44M", 1457664}};
  for (auto [name, free] : cases) {
    auto f = parse_floppy_format(name);
    ASSERT_TRUE(f) << name;
    auto g = geometry(*f);
    EXPECT_EQ(uint64_t{g.cluster_bytes()} * g.total_clusters, free) << name;
    EXPECT_STREQ(floppy_format_name(*f), name);
  }
  EXPECT_FALSE(parse_floppy_format("2.88M"));
}

class MachineTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::filesystem::path m = tmp.path() / "pc";
  void TearDown() override { use_machine({}); }
};

TEST_F(MachineTest, AFreshMachineIsReadyToUse) {
  ASSERT_FALSE(prepare_machine(m));
  EXPECT_EQ(read_host_file(m / "C" / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n");
  EXPECT_EQ(read_host_file(m / "C" / "GAME" / "GAME.BAT"), "@echo off\r\nplay\r\n");
  EXPECT_TRUE(std::filesystem::exists(m / "C" / "GAME" / "SCORES.TXT"));
  EXPECT_EQ(read_host_file(m / "C" / "DOS" / "PKZIP.EXE"),
            "#!/bin/sh\n# A program of our PC: starts the package's pkzip.\n"
            "exec \"${HVDOS_LIBEXEC:?started outside our PC}/pkzip\" \"$@\"\n");
  use_machine(m);
  for (const auto& p : machine_programs()) {
    std::string rel = std::string(p.dos_path).substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_TRUE(std::filesystem::exists(m / "C" / rel)) << p.dos_path;
    EXPECT_EQ(listed_host_program(p.dos_path), (libexec_folder() / p.libexec_name).string());
  }
  for (int drive : {drive_a, drive_b}) {
    auto set = disk_set(drive);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->disks, std::vector<std::string>{"DISK1"});
    EXPECT_EQ(set->inserted, 0);
    EXPECT_EQ(set->format, FloppyFormat::m1_44);
  }
  EXPECT_EQ(machine_setting("video"), "VGA");
}

TEST_F(MachineTest, PreparingAgainRefreshesStubsOnly) {
  ASSERT_FALSE(prepare_machine(m));
  write_host_file(m / "C" / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  write_host_file(m / "C" / "DOS" / "PKZIP.EXE", "#!/bin/sh\n# A program of our PC: old\n");
  write_host_file(m / "C" / "DOS" / "FIND.EXE", "the user's own FIND");
  write_host_file(m / "host-programs.cfg", "C:\\TOOLS\\MINE.EXE = /opt/mine\n");
  std::filesystem::remove_all(m / "C" / "GAME");  // zipped away by HV
  ASSERT_FALSE(prepare_machine(m));
  EXPECT_EQ(read_host_file(m / "C" / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_NE(read_host_file(m / "C" / "DOS" / "PKZIP.EXE").find("/pkzip"), std::string::npos);
  EXPECT_EQ(read_host_file(m / "C" / "DOS" / "FIND.EXE"), "the user's own FIND");
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "GAME"));
  // The user's line stays; the package's programs are listed again.
  use_machine(m);
  EXPECT_EQ(listed_host_program("C:\\TOOLS\\MINE.EXE"), "/opt/mine");
  EXPECT_EQ(listed_host_program("C:\\GAME\\PLAY.EXE"), (libexec_folder() / "play").string());
  EXPECT_FALSE(listed_host_program("C:\\GAME\\OTHER.EXE"));
}

TEST_F(MachineTest, SettingsChooseTheFloppyFormat) {
  ASSERT_FALSE(prepare_machine(m));
  write_host_file(m / "machine.cfg", "video=CGA\nfloppy_a=720K\n");
  use_machine(m);
  EXPECT_EQ(machine_setting("video"), "CGA");
  EXPECT_EQ(machine_setting("missing"), "");
  EXPECT_EQ(disk_set(drive_a)->format, FloppyFormat::k720);
  EXPECT_EQ(disk_set(drive_b)->format, FloppyFormat::m1_44);
}

TEST(MachineFolder, NamedByTheEnvironment) {
  ::setenv("HVDOS_MACHINE", "/some/where", 1);
  EXPECT_EQ(machine_folder(), "/some/where");
  ::unsetenv("HVDOS_MACHINE");
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(machine_folder(), "/data/hvdos/machine");
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace dos
