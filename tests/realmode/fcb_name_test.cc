// INT 21h/29h's parse of a file name into an FCB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "realmode/fcb_name.h"

namespace realmode {
namespace {

bool three_drives(int d) {
  return d >= 0 && d < 3;
}

struct Case {
  const char* text;
  uint8_t flags;
  uint8_t drive;
  const char* name;  // 11 characters
  uint8_t result;
  size_t used;
};

TEST(FcbName, ParsesAsDos) {
  FcbName blank;
  std::memset(blank.name, ' ', sizeof blank.name);
  for (const Case& c : std::vector<Case>{
           {" one b:two.txt", 0x01, 0, "ONE        ", 0, 4},
           {"b:two.txt", 0x01, 2, "TWO     TXT", 0, 9},
           {"*.zip", 0x01, 0, "????????ZIP", 1, 5},
           {"game?.b*", 0x01, 0, "GAME?   B??", 1, 8},
           {"x:file", 0x01, 24, "FILE       ", 0xFF, 6},
           {"averylongname.text", 0x01, 0, "AVERYLONTEX", 0, 18},
           {"", 0x01, 0, "           ", 0, 0},
           {",name", 0x01, 0, "NAME       ", 0, 5},
           {"m\x84rz.\x82t\x82", 0x01, 0, "M\x8ERZ    \x90T\x90", 0, 8},  // "märz.été"
       }) {
    FcbName n = parse_fcb_name(c.text, c.flags, blank, three_drives);
    EXPECT_EQ(n.drive, c.drive) << c.text;
    EXPECT_EQ(std::string(n.name, 11), c.name) << c.text;
    EXPECT_EQ(n.result, c.result) << c.text;
    EXPECT_EQ(n.used, c.used) << c.text;
  }
}

TEST(FcbName, KeepsTheFieldsTheFlagsAskToKeep) {
  FcbName keep;
  keep.drive = 3;
  std::memcpy(keep.name, "OLDNAME EXT", 11);
  FcbName n = parse_fcb_name("new", 0x0E, keep, three_drives);
  EXPECT_EQ(n.drive, 3);
  EXPECT_EQ(std::string(n.name, 11), "NEW     EXT");
}

}  // namespace
}  // namespace realmode
