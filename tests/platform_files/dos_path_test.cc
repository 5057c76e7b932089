/*
 * Feeds path texts to resolve_path with C: as the default drive and current as the source of each
 * drive's directory. Good paths are compared by their normalized text, bad ones by the error they
 * give.
 */
#include "dos_path.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

// As a host shell may leave it: the case of the host folder.
std::string current(int drive) {
  return drive == drive_c ? "\\hv\\Sub" : "\\";
}

TEST(ResolvePath, StaysOnItsDrive) {
  // Relative paths start from \HV\SUB, so four ".." climb two levels and then stay at the root.
  // Long parts are cut to 8.3: "file.text" becomes FILE.TEX.
  const std::pair<const char*, const char*> cases[] = {
      {"GAME.ZIP", "C:\\HV\\SUB\\GAME.ZIP"},
      {"\\GAME", "C:\\GAME"},
      {"..\\x", "C:\\HV\\X"},
      {"\\..\\..\\X", "C:\\X"},
      {"..\\..\\..\\..", "C:\\"},
      {".", "C:\\HV\\SUB"},
      {"a:", "A:\\"},
      {"a:game.zip", "A:\\GAME.ZIP"},
      {"c:\\hv\\", "C:\\HV"},
      {"C:/DOS/pkzip.exe", "C:\\DOS\\PKZIP.EXE"},
      {"\\verylongdir\\file.text", "C:\\VERYLONG\\FILE.TEX"},
      {"", "C:\\HV\\SUB"},
      {"\\", "C:\\"},
  };
  for (auto [in, out] : cases) {
    auto p = resolve_path(in, drive_c, current);
    ASSERT_TRUE(p) << in;
    EXPECT_EQ(p->text(), out) << in;
  }
}

TEST(ResolvePath, ReportsBadPathsAsDosDoes) {
  EXPECT_EQ(resolve_path("D:\\X", drive_c, current).error(), Error::invalid_drive);
  EXPECT_EQ(resolve_path("1:\\X", drive_c, current).error(), Error::invalid_drive);
  EXPECT_EQ(resolve_path("\\A\\\\B", drive_c, current).error(), Error::path_not_found);
  // The last argument admits wildcards, but in the final part only, so "\A*\B" still fails where
  // "\A\*.*" passes.
  EXPECT_EQ(resolve_path("\\A*\\B", drive_c, current, true).error(), Error::path_not_found);
  EXPECT_EQ(resolve_path("\\A\\B*", drive_c, current).error(), Error::file_not_found);
  EXPECT_EQ(resolve_path("\\A|B", drive_c, current).error(), Error::file_not_found);
  EXPECT_EQ(resolve_path("\\A\\*.*", drive_c, current, true)->text(), "C:\\A\\*.*");
}

}  // namespace
}  // namespace dos
