#include "bios/key_decoder.h"

#include <gtest/gtest.h>

namespace dos::detail {
namespace {

using Kind = DecodedKey::Kind;

struct Case {
  const char* name;
  std::string bytes;
  Kind kind;
  uint16_t code;
  size_t length;
};

const Case cases[] = {
    {"letter", "a", Kind::key, 0x1E61, 1},
    {"digit", "1", Kind::key, 0x0231, 1},
    {"enter", "\r", Kind::key, 0x1C0D, 1},
    {"script line end is enter", "\n", Kind::key, 0x1C0D, 1},
    {"backspace", "\b", Kind::key, 0x0E08, 1},
    {"delete byte is backspace", "\x7f", Kind::key, 0x0E08, 1},
    {"ctrl-c", "\x03", Kind::key, 0x2E03, 1},
    {"esc alone", "\x1b", Kind::key, 0x011B, 1},
    {"esc then letter", "\x1bx", Kind::key, 0x011B, 1},
    {"f1 ss3", "\x1bOP", Kind::key, 0x3B00, 3},
    {"f2 ss3", "\x1bOQ", Kind::key, 0x3C00, 3},
    {"f4 ss3", "\x1bOS", Kind::key, 0x3E00, 3},
    {"f1 vt", "\x1b[11~", Kind::key, 0x3B00, 5},
    {"f1 linux", "\x1b[[A", Kind::key, 0x3B00, 4},
    {"f5", "\x1b[15~", Kind::key, 0x3F00, 5},
    {"f6", "\x1b[17~", Kind::key, 0x4000, 5},
    {"f10", "\x1b[21~", Kind::key, 0x4400, 5},
    {"f11", "\x1b[23~", Kind::key, 0x8500, 5},
    {"f12", "\x1b[24~", Kind::key, 0x8600, 5},
    {"up", "\x1b[A", Kind::key, 0x4800, 3},
    {"down", "\x1b[B", Kind::key, 0x5000, 3},
    {"right", "\x1b[C", Kind::key, 0x4D00, 3},
    {"left", "\x1b[D", Kind::key, 0x4B00, 3},
    {"up application mode", "\x1bOA", Kind::key, 0x4800, 3},
    {"home", "\x1b[H", Kind::key, 0x4700, 3},
    {"home vt", "\x1b[1~", Kind::key, 0x4700, 4},
    {"end", "\x1b[F", Kind::key, 0x4F00, 3},
    {"end vt", "\x1b[4~", Kind::key, 0x4F00, 4},
    {"insert", "\x1b[2~", Kind::key, 0x5200, 4},
    {"delete", "\x1b[3~", Kind::key, 0x5300, 4},
    {"page up", "\x1b[5~", Kind::key, 0x4900, 4},
    {"page down", "\x1b[6~", Kind::key, 0x5100, 4},
    {"ctrl-left", "\x1b[1;5D", Kind::key, 0x7300, 6},
    {"shift-f1", "\x1b[1;2P", Kind::key, 0x5400, 6},
    {"ctrl-f4 xterm", "\x1b[1;5S", Kind::next_disk_a, 0, 6},
    {"shift-ctrl-f4 xterm", "\x1b[1;6S", Kind::next_disk_b, 0, 6},
    {"ctrl-f4 vt", "\x1b[14;5~", Kind::next_disk_a, 0, 7},
    {"shift-ctrl-f4 vt", "\x1b[14;6~", Kind::next_disk_b, 0, 7},
    {"ctrl-f4 rxvt", "\x1b[14^", Kind::next_disk_a, 0, 5},
    {"shift-ctrl-f4 rxvt", "\x1b[14@", Kind::next_disk_b, 0, 5},
    {"shift-home rxvt", "\x1b[7$", Kind::key, 0x4700, 4},
    {"shift-f4 rxvt, the next key kept", "\x1b[14$a", Kind::key, 0x5700, 5},
    {"ctrl-f4 ss3 modifier", "\x1bO5S", Kind::next_disk_a, 0, 4},
    {"alt-f4 is a key", "\x1b[1;3S", Kind::key, 0x6B00, 6},
    {"ctrl-backslash is ctrl-break", "\x1c", Kind::break_key, 0, 1},
    {"unknown sequence", "\x1b[99~", Kind::ignored, 0, 5},
    // Digits past what an int holds: the whole sequence is dropped, nothing overflows.
    {"parameter too long for any key", "\x1b[55155115510~", Kind::ignored, 0, 14},
    {"modifier too long for any key", "\x1b[1;99999999999A", Kind::ignored, 0, 16},
    {"utf-8 box corner", "\xe2\x94\x8c", Kind::key, 0x00DA, 3},
    {"utf-8 e acute", "\xc3\xa9", Kind::key, 0x0082, 2},
    {"utf-8 outside the code page", "\xe2\x82\xac", Kind::ignored, 0, 3},
};

// From a terminal, ESC sent together with a letter or digit is Alt and that key; a
// lone ESC, or ESC before a sequence, is what it was.
TEST(KeyDecoder, AltKeysFromATerminal) {
  const Case alt[] = {
      {"alt-x", "\x1bx", Kind::key, 0x2D00, 2},
      {"alt-shift-a",
       "\x1b"
       "A",
       Kind::key, 0x1E00, 2},
      {"alt-1",
       "\x1b"
       "1",
       Kind::key, 0x7800, 2},
      {"alt-0",
       "\x1b"
       "0",
       Kind::key, 0x8100, 2},
      {"esc then esc", "\x1b\x1b", Kind::key, 0x011B, 1},
      {"esc alone", "\x1b", Kind::key, 0x011B, 1},
      {"f1 still f1", "\x1bOP", Kind::key, 0x3B00, 3},
      {"up still up", "\x1b[A", Kind::key, 0x4800, 3},
  };
  for (const auto& c : alt) {
    SCOPED_TRACE(c.name);
    DecodedKey k = decode_key(c.bytes, false, true);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.code, c.code);
    EXPECT_EQ(k.length, c.length);
  }
}

TEST(KeyDecoder, Table) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedKey k = decode_key(c.bytes, false);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.code, c.code);
    EXPECT_EQ(k.length, c.length);
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xe2\x94"}) {
    SCOPED_TRACE(partial);
    EXPECT_EQ(decode_key(partial, true).kind, Kind::incomplete);
  }
}

TEST(KeyDecoder, TakesOnlyTheFirstKey) {
  DecodedKey k = decode_key("\x1bOPq", true);
  EXPECT_EQ(k.code, 0x3B00);
  EXPECT_EQ(k.length, 3u);
}

}  // namespace
}  // namespace dos::detail
