#include "dosrules/paths.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(PathParts, DirectoryAndFileParts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* file;
  } cases[] = {
      {"A:\\NAME.??", "A:\\", "NAME.??"},
      {"A:NAME.1", "A:", "NAME.1"},
      {"\\HV\\GAME.ZIP", "\\HV\\", "GAME.ZIP"},
      {"C:\\HV\\SUB\\GAME.ZIP", "C:\\HV\\SUB\\", "GAME.ZIP"},
      {"NAME", "", "NAME"},
      {"C:\\", "C:\\", ""},
      {"C:", "C:", ""},
      {"", "", ""},
      // DOS takes "/" for "\" inside a path: every program cuts it the same way.
      {"A:/DIR/NAME.1", "A:/DIR/", "NAME.1"},
      {"GAME/SUB\\*.TXT", "GAME/SUB\\", "*.TXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directory_part(c.path), c.dir) << c.path;
    EXPECT_EQ(file_part(c.path), c.file) << c.path;
    EXPECT_EQ(directory_part(c.path) + file_part(c.path), c.path) << c.path;
  }
}

TEST(PathParts, JoinPutsOneBackslashBetween) {
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"\\NAME", "NAME.1", "\\NAME\\NAME.1"},
      {"C:\\", "GAME.ZIP", "C:\\GAME.ZIP"},
      {"C:\\HV", "GAME.ZIP", "C:\\HV\\GAME.ZIP"},
      {"A:", "NAME.1", "A:NAME.1"},
      {"A:/DIR/", "NAME.1", "A:/DIR/NAME.1"},
      {"", "NAME.1", "NAME.1"},
      {"C:\\HV", "", "C:\\HV\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_path(c.dir, c.name), c.joined) << c.dir;
}

}  // namespace
}  // namespace dos
