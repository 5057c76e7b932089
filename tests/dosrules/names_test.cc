#include "dosrules/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dos {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(WildcardMatch, MatchesNameAndExtensionApart) {
  const MatchCase cases[] = {
      {"NAME.??", "NAME.1", true},
      {"NAME.??", "NAME.12", true},
      {"NAME.??", "NAME", true},
      {"NAME.??", "NAME.ZIP", false},
      {"NAME.??", "NAME.123", false},
      {"*.*", "README", true},
      {"*.*", "GAME.ZIP", true},
      {"*", "README", true},
      {"*", "GAME.ZIP", false},
      {"*.ZIP", "GAME.ZIP", true},
      {"G*.Z*", "GAME.ZIP", true},
      {"GA?E.*", "GAME.BAT", true},
      {"GA?E.*", "GAE.BAT", false},
      {"GAME*X.ZIP", "GAMEBOY.ZIP", true},  // "*" ends the name
      {"game.zip", "GAME.ZIP", true},
      {"GAME.ZIP", "GAMES.ZIP", false},
      {"????????.???", "A", true},
      {"NAME.1", "NAME.10", false},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "A.DAT", false},
      {"GAME.?", "GAME.1", true},
      {"GAME.?", "GAME", true},
      {"GAME.?", "GAME.12", false},
      {"G?ME.*", "GAME.BAT", true},
      {"PLAY.EXE", "PLAY.EXE", true},
      {"\x84*.TXT",
       "\x8E"
       "BC.TXT",
       true},  // code page 437 folds case too: a-umlaut
      {"\x84*.TXT", "ABC.TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(DosName, FoldsCaseAndCutsTo83) {
  const std::pair<const char*, const char*> cases[] = {
      {"game.zip", "GAME.ZIP"},
      {"VeryLongName.text", "VERYLONG.TEX"},
      {"readme", "README"},
      {"name.", "NAME"},
      // ä is upper-cased to Ä in code page 437
      {"\x84rger.txt", "\x8ERGER.TXT"},
      {"\xDB\xDD", "\xDB\xDD"},
  };
  for (auto [in, out] : cases) {
    auto n = dos_name(in);
    ASSERT_TRUE(n) << in;
    EXPECT_EQ(*n, out);
  }
  for (const char* bad : {"", ".txt", "a b", "a+b", "a*b", "x.y.z", "a|b", "a\"b"})
    EXPECT_FALSE(dos_name(bad)) << bad;
  EXPECT_EQ(dos_name("*.zip", true).value_or(""), "*.ZIP");
}

TEST(HostNameToDos, InvalidNamesAreInvisible) {
  EXPECT_EQ(host_name_to_dos("readme.txt").value_or(""), "README.TXT");
  EXPECT_EQ(host_name_to_dos("█▌").value_or(""), "\xDB\xDD");
  for (const char* hidden : {"verylongname.txt", "archive.tar.gz", ".profile", "a b.txt",
                             "name.text", "日本.txt", "name.", "x+y"})
    EXPECT_FALSE(host_name_to_dos(hidden)) << hidden;
}

TEST(CodePage437, RoundTripsThroughUtf8) {
  EXPECT_EQ(cp437_to_utf8("\xDB\xDD"), "█▌");
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)).value_or("?"), one) << b;
  }
  EXPECT_FALSE(utf8_to_cp437("日本"));
  EXPECT_FALSE(utf8_to_cp437("\xFF"));
  EXPECT_FALSE(utf8_to_cp437("\xE2\x96"));  // cut short
}

TEST(DeviceName, FoundWithOrWithoutExtension) {
  const struct {
    const char* name;
    const char* device;  // "" for no device
  } cases[] = {{"nul", "NUL"},     {"NUL.TXT", "NUL"},   {"con", "CON"},     {"aux.c", "AUX"},
               {"Prn.Zip", "PRN"}, {"clock$", "CLOCK$"}, {"COM1", "COM1"},   {"com4.1", "COM4"},
               {"LPT3", "LPT3"},   {"NULL", ""},         {"GAME.ZIP", ""},   {"COM5", ""},
               {"LPT", ""},        {"AUX~1.C", ""},      {"CONFIG.SYS", ""}, {"XNUL", ""}};
  for (const auto& c : cases) EXPECT_EQ(device_name(c.name).value_or(""), c.device) << c.name;
}

TEST(NumericNameLess, JoinsSplitFilesInNumericOrder) {
  std::vector<std::string> names = {"GAME.10", "GAME.2", "game.1", "GAME.11", "GAME.9", "GAME.3"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return numeric_name_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"game.1", "GAME.2", "GAME.3", "GAME.9", "GAME.10",
                                             "GAME.11"}));
  EXPECT_TRUE(numeric_name_less("A.1", "B.1"));
  EXPECT_FALSE(numeric_name_less("GAME.1", "game.1"));
  EXPECT_TRUE(numeric_name_less("GAME", "GAME.1"));
}

}  // namespace
}  // namespace dos
