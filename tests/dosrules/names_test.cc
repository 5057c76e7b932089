#include "dosrules/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

// The DOS name PKUNZIP writes for a stored name's part, and HV checks against.
TEST(DosComponent, LongAndOddNamesBecome83) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"play.exe", "PLAY.EXE"},
      {"LongFileName.text", "LONGFILE.TEX"},
      {"a b+c.d", "A_B_C.D"},
      {"archive.tar.gz", "ARCHIVE_.GZ"},
      {".profile", "_PROFILE"},
      {"NOEXT", "NOEXT"},
      // CP437 letters fold as DOS folds them ("été" is ÉTÉ); those without a capital stay.
      {"\x82t\x82.txt", "\x90T\x90.TXT"},
      {"na\x8Bve", "NA\x8BVE"},
      {"X\x7FY.T\x01T", "X_Y.T_T"},  // DEL and controls are no name bytes
      {"", "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_component(c.in), c.out) << c.in;
}

// The one case folding of every program: code page 437's, as DOS folds for it.
TEST(DosUpper, FoldsAsCodePage437) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {'a', 'A'},
      {'z', 'Z'},
      {'A', 'A'},
      {'0', '0'},
      {'~', '~'},
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x87, 0x80},  // ç Ç
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
      // No capital in the code page: the letter stays.
      {0x85, 0x85},
      {0x8B, 0x8B},
      {0xA0, 0xA0},
      {0xE1, 0xE1},
      // Capitals, box drawing and controls stay what they are.
      {0x8E, 0x8E},
      {0x9A, 0x9A},
      {0xDB, 0xDB},
      {0x07, 0x07},
      {0x7F, 0x7F},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dos_upper(in), out) << int(in);
  EXPECT_EQ(dos_upper(std::string_view("m\x84rz.txt")), "M\x8ERZ.TXT");
}

TEST(SameDosName, EqualOnceFolded) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"hv", "HV", true},
      {"c:\\dos", "C:\\DOS", true},
      {"\x84", "\x8E", true},
      {"\x85", "A", false},
      {"HV", "HV.", false},
      {"", "", true},
      {"GAME.ZIP", "GAME.ZIQ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_dos_name(c.a, c.b), c.same) << c.a << " " << c.b;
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

TEST(NumericNameLess, SplitFilesSortByNumberNotByText) {
  std::vector<std::string> names = {"NAME.10", "NAME.2",  "name.1", "NAME.12",
                                    "NAME.9",  "NAME.11", "NAME"};
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return numeric_name_less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"NAME", "name.1", "NAME.2", "NAME.9", "NAME.10",
                                             "NAME.11", "NAME.12"}));
}

TEST(NumericNameLess, OrdersBasesFirstAndNumbersBeforeOtherExtensions) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"A.9", "B.1", true},
      {"B.1", "A.9", false},
      {"NAME.99", "NAME.ZIP", true},
      {"NAME.ZIP", "NAME.1", false},
      {"NAME.1", "NAME.1", false},
      {"NAME.01", "NAME.2", true},
      {"NAME.007", "NAME.7", true},
      {"NAME.7", "NAME.007", false},
      // Digits anywhere count by value: the disk folders of a floppy set.
      {"DISK2", "DISK10", true},
      {"DISK10", "DISK2", false},
      // A number before any other character, the name before the extension.
      {"NAME.99", "NAME.$$$", true},
      {"A.1", "A-B.1", true},
      {"A-B.1", "A.1", false},
      // Case folds as DOS folds it: the accented letters of the code page too.
      {"\x84.1", "\x8E.2", true},
      {"\x8E.2", "\x84.10", true},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace dos
