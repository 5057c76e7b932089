#include "installer/install_launcher.h"

#include <gtest/gtest.h>

namespace {

TEST(Launcher, FirstArgumentOfTheTail) {
  struct {
    const char* tail;
    const char* argument;
  } cases[] = {
      {" C:", "C:"},
      {" c:", "c:"},
      {"", ""},
      {"   ", ""},
      {" c: d:", "c:"},
      {"\tD:\t", "D:"},
      // the installer's own field rules cut at the comma
      {" C:,D:", "C:,D:"},
      {" \"C:\" x", "\"C:\""},
      {" \"C: x", "\"C: x"},
      {"C:", "C:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install::first_argument(c.tail), c.argument) << '"' << c.tail << '"';
  }
}

TEST(Launcher, InstallerLiesBesideIt) {
  EXPECT_EQ(install::installer_path("C:\\HV\\INSTALL.COM"), "C:\\HV\\INSTALL.EXE");
  EXPECT_EQ(install::installer_path("C:\\HV\\INSTALL"), "C:\\HV\\INSTALL.EXE");
  EXPECT_EQ(install::installer_path("C:\\A.B\\INSTALL.COM"), "C:\\A.B\\INSTALL.EXE");
  EXPECT_EQ(install::installer_path("A:INSTALL.COM"), "A:INSTALL.EXE");
  EXPECT_EQ(install::installer_path("C:/A.B/INSTALL.COM"), "C:/A.B/INSTALL.EXE");
}

TEST(Launcher, LenHoldsTheArgumentAsItsFirstLine) {
  EXPECT_EQ(install::len_text("C:"), "C:\r\n");
  EXPECT_EQ(install::len_text(""), "\r\n");
}

}  // namespace
