// A fresh machine and what preparing it again keeps.
#include "host/machine.h"

#include <gtest/gtest.h>

#include "host/host_programs.h"
#include "tests/platform_files/package_image.h"
#include "tests/toolkit/toolkit.h"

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
  hvtest::TempFolder tmp;
  std::filesystem::path m = tmp.path() / "pc";
  void TearDown() override { use_machine({}); }
};

TEST_F(MachineTest, AFreshMachineIsReadyToUse) {
  ASSERT_TRUE(prepare_machine(m, package_image()));
  EXPECT_EQ(hvtest::slurp(m / "C" / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\nSET COMSPEC=C:\\COMMAND.COM\r\n");
  EXPECT_EQ(hvtest::slurp(m / "C" / "GAME" / "GAME.BAT"), "@echo off\r\nplay\r\n");
  EXPECT_TRUE(std::filesystem::exists(m / "C" / "GAME" / "SCORES.TXT"));
  EXPECT_EQ(hvtest::slurp(m / "C" / "DOS" / "PKZIP.EXE"),
            "#!/bin/sh\n# A program of our PC: starts the package's pkzip.\n"
            "exec \"${HVDOS_LIBEXEC:?started outside our PC}/pkzip\" \"$@\"\n");
  use_machine(m);
  ASSERT_FALSE(package_image().programs().empty());
  for (const auto& p : package_image().programs()) {
    std::string rel = p.dos_path.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_TRUE(std::filesystem::exists(m / "C" / rel)) << p.dos_path;
    EXPECT_EQ(listed_host_program(p.dos_path), (libexec_folder() / p.host_program).string());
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
  ASSERT_TRUE(prepare_machine(m, package_image()));
  hvtest::spit(m / "C" / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  hvtest::spit(m / "C" / "DOS" / "PKZIP.EXE", "#!/bin/sh\n# A program of our PC: old\n");
  hvtest::spit(m / "C" / "DOS" / "FIND.EXE", "the user's own FIND");
  hvtest::spit(m / "host-programs.cfg", "C:\\TOOLS\\MINE.EXE = /opt/mine\n");
  std::filesystem::remove_all(m / "C" / "GAME");  // zipped away by HV
  ASSERT_TRUE(prepare_machine(m, package_image()));
  EXPECT_EQ(hvtest::slurp(m / "C" / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_NE(hvtest::slurp(m / "C" / "DOS" / "PKZIP.EXE").find("/pkzip"), std::string::npos);
  EXPECT_EQ(hvtest::slurp(m / "C" / "DOS" / "FIND.EXE"), "the user's own FIND");
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "GAME"));
  // The user's line stays; the package's programs are listed again.
  use_machine(m);
  EXPECT_EQ(listed_host_program("C:\\TOOLS\\MINE.EXE"), "/opt/mine");
  EXPECT_EQ(listed_host_program("C:\\GAME\\PLAY.EXE"), (libexec_folder() / "play").string());
  EXPECT_FALSE(listed_host_program("C:\\GAME\\OTHER.EXE"));
}

// An image of our own: each entry is one line, files come from beside the image.
MachineImage image_of(const std::string& text) {
  auto image =
      parse_machine_image(text, [](const std::string& source) -> std::optional<std::string> {
        if (source == "C/TOOLS/README.TXT") return std::string("read me\r\n");
        return std::nullopt;
      });
  EXPECT_TRUE(image) << image.error();
  return image ? *image : MachineImage{};
}

TEST_F(MachineTest, WhatTheImageHoldsIsWhatAFreshMachineHolds) {
  ASSERT_TRUE(prepare_machine(m, image_of("program C:\\COMMAND.COM command\n"
                                          "app C:\\DEMO\n"
                                          "program C:\\DEMO\\DEMO.EXE demo\n"
                                          "program C:\\TOOLS\\INFO.EXE hvinfo\n"
                                          "file C:\\TOOLS\\README.TXT\n")));
  EXPECT_EQ(hvtest::slurp(m / "C" / "TOOLS" / "README.TXT"), "read me\r\n");
  EXPECT_NE(hvtest::slurp(m / "C" / "TOOLS" / "INFO.EXE").find("/hvinfo"), std::string::npos);
  use_machine(m);
  EXPECT_EQ(listed_host_program("C:\\TOOLS\\INFO.EXE"), (libexec_folder() / "hvinfo").string());
  EXPECT_FALSE(listed_host_program("C:\\DOS\\PKZIP.EXE"));  // not in this image

  // A later image with a new program: it comes into the directory that is there, not
  // into an application directory, and a directory the machine lacks is not made.
  std::filesystem::remove(m / "C" / "DEMO" / "DEMO.EXE");
  ASSERT_TRUE(prepare_machine(m, image_of("program C:\\COMMAND.COM command\n"
                                          "app C:\\DEMO\n"
                                          "program C:\\DEMO\\DEMO.EXE demo\n"
                                          "program C:\\TOOLS\\INFO.EXE hvinfo\n"
                                          "program C:\\TOOLS\\NEW.EXE new\n"
                                          "program C:\\NEWDIR\\X.EXE x\n")));
  EXPECT_TRUE(std::filesystem::exists(m / "C" / "TOOLS" / "NEW.EXE"));
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "DEMO" / "DEMO.EXE"));
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "NEWDIR"));
  EXPECT_EQ(listed_host_program("C:\\TOOLS\\NEW.EXE"), (libexec_folder() / "new").string());
}

TEST(MachineImageText, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"copy C:\\X.TXT\n", "line 1: not program, file, dir or app"},
      {"# comment\n\nprogram C:\\X.EXE\n", "line 3: wrong number of words"},
      {"dir C:\\DOS extra\n", "line 1: wrong number of words"},
      {"dir A:\\DOS\n", "line 1: no full 8.3 path on C:"},
      {"dir \\DOS\n", "line 1: no full 8.3 path on C:"},
      {"dir C:\\LONGDIRNAME\n", "line 1: no full 8.3 path on C:"},
      {"dir C:\\A\\..\\B\n", "line 1: no full 8.3 path on C:"},
      {"program C:\\X.EXE bin/x\n", "line 1: a program is named as it is in the libexec folder"},
      {"file C:\\MISSING.TXT\n", "line 1: cannot read C/MISSING.TXT"},
      {"dir C:\\DOS\ndir c:\\dos\n", "line 2: made twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto image = parse_machine_image(c.text, [](const std::string&) { return std::nullopt; });
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().rfind(std::string(c.fault) + ": ", 0), 0u) << image.error();
  }
}

TEST_F(MachineTest, TheDiskInADriveFollowsEveryChangeAndAskingMakesNoFolder) {
  ASSERT_TRUE(prepare_machine(m, package_image()));
  use_machine(m);
  hvtest::spit(m / "A" / "DISK1" / "DATA.TXT", "written");
  auto set = disk_set(drive_a);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->disks, (std::vector<std::string>{"DISK1", "DISK2"}));  // the new empty one
  EXPECT_FALSE(std::filesystem::exists(m / "A" / "DISK2"));
  // Changed in quick succession, by this process or by another one writing the file,
  // with settings of the same size: each change is seen at once.
  struct Step {
    int insert;  // -1: none; -2: another process puts DISK1 in
    const char* folder;
  } steps[] = {{1, "DISK2"}, {0, "DISK1"}, {1, "DISK2"}, {-1, ""}, {-2, "DISK1"}, {1, "DISK2"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.insert);
    if (step.insert == -2) {
      hvtest::spit(m / "A" / "drive.cfg.new", "format=1.44M\ndisk=DISK1\n");
      std::filesystem::rename(m / "A" / "drive.cfg.new", m / "A" / "drive.cfg");
    } else {
      ASSERT_EQ(insert_disk(drive_a, step.insert), Error::none);
    }
    auto disk = inserted_disk(drive_a);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->folder, step.folder);
  }
  EXPECT_TRUE(std::filesystem::is_directory(m / "A" / "DISK2"));  // made once put in
  EXPECT_EQ(inserted_disk(drive_c).error(), Error::invalid_drive);
}

TEST_F(MachineTest, SettingsChooseTheFloppyFormat) {
  ASSERT_TRUE(prepare_machine(m, package_image()));
  hvtest::spit(m / "machine.cfg", "video=CGA\nfloppy_a=720K\n");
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
