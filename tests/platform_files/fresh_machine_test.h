// A fixture for the file services: a fresh machine in a temporary folder, drive C:
// current, every drive at its root, critical errors failing at once.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/machine.h"
#include "platform/dos.h"
#include "tests/platform_files/package_image.h"
#include "tests/toolkit/toolkit.h"

namespace dos {

class FreshMachineTest : public ::testing::Test {
 protected:
  hvtest::TempFolder tmp;
  std::filesystem::path m = tmp.path() / "machine";

  void SetUp() override {
    ASSERT_TRUE(prepare_machine(m, package_image()));
    use_machine(m);
    set_current_drive(drive_c);
    for (const char* d : {"A:\\", "B:\\", "C:\\"}) change_directory(d);
    set_critical_error_mode(CriticalErrorMode::fail);
  }
  void TearDown() override { use_machine({}); }

  // The names a search finds, in the order it gives them.
  std::vector<std::string> find_all(std::string_view pattern, uint8_t attributes = 0) {
    std::vector<std::string> out;
    FindState s;
    for (auto e = find_first(pattern, attributes, s); e; e = find_next(s)) out.push_back(e->name);
    return out;
  }
  // The host folder of the disk now in a floppy drive.
  std::filesystem::path disk(int drive) {
    auto set = disk_set(drive);
    return m / std::string(1, drive_letter(drive)) / set->disks[set->inserted];
  }
};

}  // namespace dos
