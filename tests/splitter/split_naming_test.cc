#include "splitter/split_naming.h"

#include <gtest/gtest.h>

namespace hvsplit {
namespace {

struct NamingCase {
  const char* input;
  const char* output;
  int drive;
  const char* base_name;
};

TEST(SplitNaming, OutputNameRules) {
  const NamingCase cases[] = {
      {"BIG.ZIP", "BIG.ZIP", 0, "BIG"},
      {"C:\\HV\\BIG.ZIP", "C:\\HV\\BIG.ZIP", 3, "C:\\HV\\BIG"},
      {"BIG.ZIP", "A:", 1, "A:BIG"},
      {"BIG.ZIP", "A:\\", 1, "A:\\BIG"},
      {"BIG.ZIP", "A:\\SUB\\", 1, "A:\\SUB\\BIG"},
      {"BIG.ZIP", "a:\\sub\\", 1, "a:\\sub\\BIG"},
      {"BIG.ZIP", "A:PART.XYZ", 1, "A:PART"},
      {"BIG.ZIP", "PART", 0, "PART"},
      {"BIG.ZIP", "\\SUB\\", 0, "\\SUB\\"},
      {"BIG.ZIP", "A:SUB\\", 1, "A:SUB\\"},
      {"BIG.ZIP", "B:\\OUT.DAT", 2, "B:\\OUT"},
      {"C:\\HV\\BIG.ZIP", "A:", 1, "A:BIG"},
      {"BIG.ZIP", "LONGERNAME.X", 0, "LONGERNA"},
      {"BIG.ZIP", "1:", -1, "1:BIG"},
      {"DATA.1", "DATA.1", 0, "DATA"},
  };
  for (const NamingCase& c : cases) {
    SplitNaming naming = name_split_files(c.input, c.output);
    EXPECT_EQ(naming.target_drive, c.drive) << c.input << " -> " << c.output;
    EXPECT_EQ(naming.base_name, c.base_name) << c.input << " -> " << c.output;
  }
}

TEST(SplitNaming, PartsOfAName) {
  NameParts p = split_name("C:\\HV\\GAME.ZIP");
  EXPECT_EQ(p.directory, "C:\\HV\\");
  EXPECT_EQ(p.name, "GAME");
  EXPECT_EQ(p.extension, ".ZIP");
  NameParts q = split_name("A:NAME.TAR.GZ");
  EXPECT_EQ(q.directory, "A:");
  EXPECT_EQ(q.name, "NAME");
  EXPECT_EQ(q.extension, ".TAR");
  // "/" separates as DOS reads it: the dot of a directory is no extension.
  NameParts r = split_name("A:/DIR.X/BIG");
  EXPECT_EQ(r.directory, "A:/DIR.X/");
  EXPECT_EQ(r.name, "BIG");
  EXPECT_EQ(r.extension, "");
}

TEST(SplitNaming, SplitFileNamesAndUpperCase) {
  EXPECT_EQ(split_file_name("A:\\BIG", 1), "A:\\BIG.1");
  EXPECT_EQ(split_file_name("BIG", 256), "BIG.256");
  EXPECT_EQ(upper_case("c:\\hv\\big.zip"), "C:\\HV\\BIG.ZIP");
  EXPECT_EQ(upper_case("\x84x"), "\x8EX");  // DOS folds the code page's accented letters
}

TEST(SplitNaming, BaseNamesThatDosTakesForADevice) {
  const struct {
    const char* base_name;
    bool device;
  } cases[] = {
      {"NUL", true},   {"nul", true},  {"A:\\CON", true},  {"C:\\HV\\PRN", true},
      {"AUX", true},   {"COM1", true}, {"LPT3", true},     {"NULL", false},
      {"COM5", false}, {"BIG", false}, {"\\NUL\\", false}, {"A:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_a_device(c.base_name), c.device) << c.base_name;
}

}  // namespace
}  // namespace hvsplit
