#include "installer/drive_argument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ArgumentCase {
  std::string len;                      // the whole file "len"
  std::string field;                    // its first field
  std::optional<std::string> accepted;  // the argument as the installer takes it
};

const std::vector<ArgumentCase> argument_cases = {
    {"c:\r\n", "c:", "C:"},
    {"C:\r\n", "C:", "C:"},
    {"D:\r\n", "D:", "D:"},
    {"c:", "c:", "C:"},  // no line end
    {"C\r\n", "C", std::nullopt},
    {"", "", std::nullopt},
    {"\r\n", "", std::nullopt},
    {"\x1a", "", std::nullopt},
    {"   c:\r\n", "c:", "C:"},
    {"\tc:\r\n", "c:", "C:"},
    {"c:   \r\n", "c:", "C:"},
    {"\"c:\"\r\n", "c:", "C:"},
    {"\" c: \",x\r\n", " c: ", std::nullopt},  // quoted: blanks kept, second character is c
    {"\"c:  \r\n", "c:  ", "C:  "},            // no closing quote: to the end of the line
    {"\"\"\r\n", "", std::nullopt},
    {"c:,d:\r\n", "c:", "C:"},
    {"c:  ,d:\r\n", "c:", "C:"},
    {",c:\r\n", "", std::nullopt},
    {"c: d:\r\n", "c: d:", "C: D:"},        // only a comma ends a plain field
    {"c:\\dos\r\n", "c:\\dos", "C:\\DOS"},  // what follows the colon is kept
    {"1:\r\n", "1:", "1:"},                 // the letter is not checked
    {"::\r\n", "::", "::"},
    {":c\r\n", ":c", std::nullopt},
    {"\r\nc:\r\n", "", std::nullopt},  // only the first line counts
    {"c:\nD:\n", "c:", "C:"},
    {"x\x1a:\r\n", "x", std::nullopt},
};

TEST(DriveArgument, FirstFieldAndAcceptance) {
  for (const ArgumentCase& c : argument_cases) {
    SCOPED_TRACE(testing::PrintToString(c.len));
    std::string field = install::read_drive_argument(c.len);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(install::accept_drive_argument(field), c.accepted);
  }
}

}  // namespace
