#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include "platform/dos.h"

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

// "\" and n characters: 8-letter directories, the last one cut to length.
std::string directory_of_length(size_t n) {
  std::string dir;
  while (dir.size() < n) dir += "\\" + std::string(8, static_cast<char>('A' + dir.size() / 9));
  dir.resize(n);
  if (dir.back() == '\\') dir.back() = 'Z';
  return dir;
}

// DOS's one limit: a directory's path after its drive has at most 64 characters, and
// any 8.3 name is reached in a directory that fits.
TEST(PathLimit, ADirectoryOf64CharactersHoldsEvery83Name) {
  struct Case {
    size_t directory;  // the length of the directory part after the drive
    const char* name;  // the last component
    bool reached;
  };
  const Case cases[] = {
      {63, "FILENAME.TXT", true}, {64, "FILENAME.TXT", true}, {64, "B", true},
      {65, "B", false},           {65, "*.*", false},         {1, "X", true},
  };
  for (const Case& c : cases) {
    const std::string dir = c.directory == 1 ? "" : directory_of_length(c.directory);
    ASSERT_EQ(c.directory == 1 ? 1 : dir.size(), c.directory);
    const std::string path = "C:" + dir + "\\" + c.name;
    SCOPED_TRACE(path);
    auto p = resolve_path(path, drive_c, current, true);
    EXPECT_EQ(p.ok() ? Error::none : p.error(), c.reached ? Error::none : Error::path_not_found);
    EXPECT_EQ(directory_fits(c.directory == 1 ? "\\" : dir), c.reached);
  }
  const std::pair<std::string, bool> dirs[] = {
      {"C:\\", true},
      {"\\", true},
      {"C:" + directory_of_length(64), true},
      {"C:" + directory_of_length(64) + "\\", true},
      {directory_of_length(65), false},
      {"C:" + directory_of_length(65), false},
  };
  for (const auto& [dir, fits] : dirs) EXPECT_EQ(directory_fits(dir), fits) << dir;
}

}  // namespace
}  // namespace dos
