#include "bios/key_decoder.h"

#include <array>
#include <string>

#include "bios/screen_glyphs.h"

namespace dos::detail {

namespace {

using Kind = DecodedKey::Kind;

DecodedKey key(uint16_t code, size_t length) {
  return {Kind::key, code, length};
}
DecodedKey extended(uint8_t scan, size_t length) {
  return {Kind::key, static_cast<uint16_t>(scan << 8), length};
}
DecodedKey ignored(size_t length) {
  return {Kind::ignored, 0, length};
}

// Scan codes of the extended keys, unmodified and with Shift, Ctrl, Alt.
struct ExtendedKey {
  uint8_t plain, shift, ctrl, alt;
};
// F1..F12
constexpr std::array<ExtendedKey, 12> function_keys = {{
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
}};
constexpr ExtendedKey up{0x48, 0x48, 0x8D, 0x98}, down{0x50, 0x50, 0x91, 0xA0},
    right{0x4D, 0x4D, 0x74, 0x9D}, left{0x4B, 0x4B, 0x73, 0x9B}, home{0x47, 0x47, 0x77, 0x97},
    end{0x4F, 0x4F, 0x75, 0x9F}, page_up{0x49, 0x49, 0x84, 0x99}, page_down{0x51, 0x51, 0x76, 0xA1},
    insert{0x52, 0x52, 0x92, 0xA2}, del{0x53, 0x53, 0x93, 0xA3};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};
Modifiers modifiers_of(int param) {
  int m = param > 1 ? param - 1 : 0;
  return {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
}

DecodedKey make(const ExtendedKey& k, Modifiers m, size_t length, int function_number = 0) {
  // Ctrl-F4 belongs to the PC (the disk hotkey), with Shift for drive B:.
  if (function_number == 4 && m.ctrl && !m.alt)
    return {m.shift ? Kind::next_disk_b : Kind::next_disk_a, 0, length};
  if (m.ctrl) return extended(k.ctrl, length);
  if (m.alt) return extended(k.alt, length);
  if (m.shift) return extended(k.shift, length);
  return extended(k.plain, length);
}

DecodedKey function_key(int n, Modifiers m, size_t length) {
  return make(function_keys[n - 1], m, length, n);
}

// The key of a final letter of CSI or SS3 (A B C D F H P Q R S).
std::optional<DecodedKey> letter_key(char final, Modifiers m, size_t length) {
  switch (final) {
    case 'A':
      return make(up, m, length);
    case 'B':
      return make(down, m, length);
    case 'C':
      return make(right, m, length);
    case 'D':
      return make(left, m, length);
    case 'H':
      return make(home, m, length);
    case 'F':
      return make(end, m, length);
    case 'P':
      return function_key(1, m, length);
    case 'Q':
      return function_key(2, m, length);
    case 'R':
      return function_key(3, m, length);
    case 'S':
      return function_key(4, m, length);
    default:
      return std::nullopt;
  }
}

// The key of ESC [ n ~ (and rxvt's ESC [ n ^ for Ctrl, ESC [ n @ for Shift-Ctrl).
std::optional<DecodedKey> tilde_key(int n, Modifiers m, size_t length) {
  switch (n) {
    case 1:
    case 7:
      return make(home, m, length);
    case 2:
      return make(insert, m, length);
    case 3:
      return make(del, m, length);
    case 4:
    case 8:
      return make(end, m, length);
    case 5:
      return make(page_up, m, length);
    case 6:
      return make(page_down, m, length);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10, m, length);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11, m, length);
    case 23:
    case 24:
      return function_key(n - 12, m, length);
    default:
      return std::nullopt;
  }
}

DecodedKey decode_csi(std::string_view b, bool more_may_come) {
  // b starts with ESC [. Linux console F1..F5: ESC [ [ A..E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return more_may_come ? DecodedKey{} : ignored(3);
    if (b[3] >= 'A' && b[3] <= 'E') return function_key(b[3] - 'A' + 1, {}, 4);
    return ignored(4);
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any_digit = false;
  // A parameter longer than any key's stands for none: the sequence is taken whole
  // and dropped (its digits are not added up past what an int holds).
  bool oversized = false;
  for (size_t i = 2; i < b.size(); ++i) {
    char c = b[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4) {
        if (params[count - 1] > 9999)
          oversized = true;
        else
          params[count - 1] = params[count - 1] * 10 + (c - '0');
      }
      any_digit = true;
      continue;
    }
    if (c == ';') {
      if (count == 0) count = 1;
      ++count;
      continue;
    }
    size_t length = i + 1;
    // rxvt's Shift form ends in '$', a byte that elsewhere is an intermediate one.
    const bool rxvt_shift = c == '$' && any_digit;
    if (!rxvt_shift && (c < 0x40 || c > 0x7E)) {
      if (c >= 0x20 && c < 0x40) continue;  // intermediate bytes: part of the sequence
      return ignored(i);                    // broken off: drop what came so far
    }
    if (oversized) return ignored(length);
    Modifiers m = modifiers_of(count >= 2 ? params[1] : 1);
    if (c == '~' || c == '^' || c == '@' || c == '$') {
      if (c == '^') m.ctrl = true;
      if (c == '@') m.ctrl = m.shift = true;
      if (c == '$') m.shift = true;
      if (auto k = tilde_key(any_digit ? params[0] : 0, m, length)) return *k;
      return ignored(length);
    }
    if (auto k = letter_key(c, m, length)) return *k;
    return ignored(length);
  }
  return more_may_come ? DecodedKey{} : ignored(b.size());
}

DecodedKey decode_ss3(std::string_view b, bool more_may_come) {
  // ESC O x, or ESC O <modifier> x as some terminals send modified F1..F4.
  size_t i = 2;
  int modifier = 1;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9') modifier = b[i++] - '0';
  if (i >= b.size()) return more_may_come ? DecodedKey{} : ignored(b.size());
  if (auto k = letter_key(b[i], modifiers_of(modifier), i + 1)) return *k;
  // The keypad in application mode: ESC O M is Enter.
  if (b[i] == 'M') return key(0x1C0D, i + 1);
  return ignored(i + 1);
}

DecodedKey decode_utf8(std::string_view b, bool more_may_come) {
  auto u = static_cast<unsigned char>(b[0]);
  size_t need = (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 1;
  if (need == 1) return key(u, 1);  // not UTF-8: taken as the code page byte itself
  if (b.size() < need) return more_may_come ? DecodedKey{} : key(u, 1);
  char32_t v = u & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if ((c & 0xC0) != 0x80) return key(u, 1);
    v = (v << 6) | (c & 0x3F);
  }
  if (auto ch = cp437_from_unicode(v)) return key(*ch, need);
  return ignored(need);
}

}  // namespace

uint8_t scan_code_of(uint8_t ch) {
  static const std::string_view rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                          "zxcvbnm,./"};
  static const std::string_view shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                             "ZXCVBNM<>?"};
  static const uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2C};
  if (ch == 27) return 0x01;
  if (ch == 8) return 0x0E;
  if (ch == 9) return 0x0F;
  if (ch == 13) return 0x1C;
  if (ch == ' ') return 0x39;
  if (ch == '\\' || ch == '|') return 0x2B;
  if (ch >= 1 && ch <= 26) return scan_code_of(static_cast<uint8_t>('a' + ch - 1));  // Ctrl-letter
  for (int r = 0; r < 4; ++r) {
    auto p = rows[r].find(static_cast<char>(ch));
    if (p == std::string_view::npos) p = shifted[r].find(static_cast<char>(ch));
    if (p != std::string_view::npos) return static_cast<uint8_t>(first_scan[r] + p);
  }
  return 0;
}

DecodedKey decode_key(std::string_view b, bool more_may_come, bool from_terminal) {
  if (b.empty()) return {};
  auto c = static_cast<unsigned char>(b[0]);
  auto plain = [](uint8_t ch, size_t length) {
    return key(static_cast<uint16_t>(scan_code_of(ch) << 8 | ch), length);
  };
  if (c == 0x1B) {
    if (b.size() == 1) return more_may_come ? DecodedKey{} : plain(27, 1);
    if (b[1] == '[') return decode_csi(b, more_may_come);
    if (b[1] == 'O') {
      if (b.size() == 2) return more_may_come ? DecodedKey{} : ignored(2);
      return decode_ss3(b, more_may_come);
    }
    if (from_terminal) {
      // Alt+letter: the letter's scan code and no character; Alt+digit: 78h..81h.
      char n = b[1];
      if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
      if (n >= 'a' && n <= 'z')
        return key(static_cast<uint16_t>(scan_code_of(static_cast<uint8_t>(n)) << 8), 2);
      if (n >= '1' && n <= '9') return key(static_cast<uint16_t>((0x78 + n - '1') << 8), 2);
      if (n == '0') return key(0x8100, 2);
    }
    return plain(27, 1);  // Esc, then whatever follows as a key of its own
  }
  if (c == 0x1C) return {Kind::break_key, 0, 1};
  if (c == 0x7F) return plain(8, 1);   // Backspace as most terminals send it
  if (c == '\n') return plain(13, 1);  // a key script's line end is Enter
  if (c >= 0x80) return decode_utf8(b, more_may_come);
  return plain(c, 1);
}

}  // namespace dos::detail
