// SET, PATH and PROMPT as COMMAND.COM and booting read them, and the entries of a
// PATH value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace dos {
namespace {

struct SettingCase {
  const char* tail;
  std::optional<std::string> name, value;  // nullopt: no setting
};

void check(const SettingCase& c, const std::optional<Setting>& got) {
  SCOPED_TRACE(std::string("[") + c.tail + "]");
  ASSERT_EQ(got.has_value(), c.name.has_value());
  if (!got) return;
  EXPECT_EQ(got->name, *c.name);
  EXPECT_EQ(got->value, *c.value);
}

TEST(Settings, Set) {
  const SettingCase cases[] = {
      {" temp=C:\\TEMP", "TEMP", "C:\\TEMP"},
      {"  My Var = two words  ", "MY VAR", " two words"},
      {" A=", "A", ""},  // removes A
      {" A=B=C", "A", "B=C"},
      {" =X", std::nullopt, std::nullopt},
      {" NOEQUALS", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) check(c, set_setting(c.tail));
}

TEST(Settings, Path) {
  const SettingCase cases[] = {
      {" c:\\dos;c:\\hv", "PATH", "C:\\DOS;C:\\HV"},
      {"=C:\\DOS", "PATH", "C:\\DOS"},
      {" = C:\\DOS ", "PATH", "C:\\DOS"},
      {" ;", "PATH", ""},  // clears it
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) check(c, path_setting(c.tail));
}

TEST(Settings, Prompt) {
  const SettingCase cases[] = {
      {" $P$G", "PROMPT", "$P$G"},
      {"=$n$g ", "PROMPT", "$n$g"},
      {" = $P", "PROMPT", " $P"},
      {"", "PROMPT", ""},
  };
  for (const auto& c : cases) check(c, prompt_setting(c.tail));
}

TEST(Settings, PathEntries) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"C:\\DOS;C:\\HV", {"C:\\DOS\\", "C:\\HV\\"}},
      {" C:\\DOS\\ ; ;;C:\\HV;", {"C:\\DOS\\", "C:\\HV\\"}},
      {"A:", {"A:\\"}},
      {"", {}},
      {";", {}},
  };
  for (const auto& [value, entries] : cases) EXPECT_EQ(path_entries(value), entries) << value;
}

}  // namespace
}  // namespace dos
