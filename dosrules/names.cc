#include "dosrules/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace dos {

namespace {

constexpr char32_t low_pictures[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t high_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<uint8_t> unicode_to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  if (c == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i)
    if (high_half[i] == c) return static_cast<uint8_t>(0x80 + i);
  for (int i = 1; i < 32; ++i)
    if (low_pictures[i] == c) return static_cast<uint8_t>(i);
  return std::nullopt;
}

// Splits "NAME.EXT" at its first dot.
void split_name(std::string_view n, std::string_view& base, std::string_view& ext, bool& has_dot) {
  size_t dot = n.find('.');
  has_dot = dot != std::string_view::npos;
  base = n.substr(0, dot);
  ext = has_dot ? n.substr(dot + 1) : std::string_view{};
}

bool valid_part(std::string_view part, bool allow_wildcards) {
  for (unsigned char c : part) {
    if (allow_wildcards && (c == '*' || c == '?')) continue;
    if (!valid_name_byte(c)) return false;
  }
  return true;
}

// The 11-byte FCB form of a name or pattern: "*" fills with "?", blanks pad.
std::array<char, 11> fcb_form(std::string_view n) {
  std::array<char, 11> f;
  f.fill(' ');
  std::string_view base, ext;
  bool dot;
  split_name(n, base, ext, dot);
  auto fill = [&](std::string_view part, int start, int len) {
    for (int i = 0; i < len && i < static_cast<int>(part.size()); ++i) {
      if (part[i] == '*') {
        for (int j = i; j < len; ++j) f[start + j] = '?';
        return;
      }
      f[start + i] = static_cast<char>(dos_upper(static_cast<uint8_t>(part[i])));
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return f;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
  if (byte < 0x20) return low_pictures[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return high_half[byte - 0x80];
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) append_utf8(out, cp437_to_unicode(b));
  return out;
}

std::optional<std::string> utf8_to_cp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    int more;
    if (b < 0x80) {
      c = b;
      more = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      more = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      more = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      more = 3;
    } else {
      return std::nullopt;
    }
    if (i + more >= text.size() && more > 0) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cb & 0x3F);
    }
    i += more + 1;
    if (c < 0x20) {
      out += static_cast<char>(c);  // control bytes stay what they are
      continue;
    }
    auto mapped = unicode_to_cp437(c);
    if (!mapped) return std::nullopt;
    out += static_cast<char>(*mapped);
  }
  return out;
}

uint8_t dos_upper(uint8_t b) {
  if (b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 'a' + 'A');
  switch (b) {
    case 0x81:
      return 0x9A;  // ü Ü
    case 0x82:
      return 0x90;  // é É
    case 0x84:
      return 0x8E;  // ä Ä
    case 0x86:
      return 0x8F;  // å Å
    case 0x87:
      return 0x80;  // ç Ç
    case 0x91:
      return 0x92;  // æ Æ
    case 0x94:
      return 0x99;  // ö Ö
    case 0xA4:
      return 0xA5;  // ñ Ñ
    default:
      return b;
  }
}

std::string dos_upper(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(dos_upper(static_cast<uint8_t>(c)));
  return out;
}

bool same_dos_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (dos_upper(static_cast<uint8_t>(a[i])) != dos_upper(static_cast<uint8_t>(b[i])))
      return false;
  return true;
}

bool valid_name_byte(uint8_t b) {
  if (b <= 0x20 || b == 0x7F) return false;
  switch (b) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|':
      return false;
    default:
      return true;
  }
}

std::string alias_name(std::string_view host_name, unsigned number) {
  // The host name as code page 437, what has no place there as "_".
  std::string bytes;
  for (size_t i = 0; i < host_name.size();) {
    size_t len = 1;
    auto lead = static_cast<unsigned char>(host_name[i]);
    if (lead >= 0xC0) len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    bool whole = lead < 0x80 || (lead >= 0xC0 && i + len <= host_name.size());
    for (size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(host_name[i + k]) & 0xC0) == 0x80;
    if (!whole) len = 1;  // a stray byte stands for one character
    auto one = whole ? utf8_to_cp437(host_name.substr(i, len)) : std::nullopt;
    bytes += one && one->size() == 1 ? (*one)[0] : '_';
    i += len;
  }
  size_t start = bytes.find_first_not_of('.');
  std::string_view rest =
      start == std::string::npos ? std::string_view{} : std::string_view(bytes).substr(start);
  size_t dot = rest.rfind('.');
  std::string_view name = rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  auto clean = [](std::string_view part, size_t most) {
    std::string out;
    for (unsigned char c : part) {
      if (out.size() == most) break;
      if (c == ' ' || c == '.') continue;
      out += valid_name_byte(c) ? static_cast<char>(dos_upper(c)) : '_';
    }
    return out;
  };
  const std::string tail = "~" + std::to_string(number);
  std::string base = clean(name, tail.size() < 8 ? 8 - tail.size() : 1);
  if (base.empty()) base = "_";
  std::string out = base + tail;
  std::string extension = clean(ext, 3);
  if (!extension.empty()) out += "." + extension;
  return out;
}

std::string dos_component(std::string_view part) {
  const size_t dot = part.rfind('.');
  std::string_view base = part, ext;
  if (dot != std::string_view::npos && dot != 0) {
    base = part.substr(0, dot);
    ext = part.substr(dot + 1);
  }
  auto clean = [](std::string_view s, size_t most) {
    std::string out;
    for (unsigned char c : s.substr(0, std::min(most, s.size())))
      out += valid_name_byte(c) ? static_cast<char>(dos_upper(c)) : '_';
    return out;
  };
  std::string out = clean(base, 8);
  if (out.empty()) out = "_";
  if (!ext.empty()) out += "." + clean(ext, 3);
  return out;
}

bool has_wildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

std::optional<std::string> dos_name(std::string_view component, bool allow_wildcards) {
  std::string_view base, ext;
  bool dot;
  split_name(component, base, ext, dot);
  if (base.empty()) return std::nullopt;
  if (!valid_part(base, allow_wildcards) || !valid_part(ext, allow_wildcards)) return std::nullopt;
  std::string out = dos_upper(base.substr(0, 8));
  if (!ext.empty()) out += "." + dos_upper(ext.substr(0, 3));
  return out;
}

std::optional<std::string> host_name_to_dos(std::string_view host_name) {
  auto bytes = utf8_to_cp437(host_name);
  if (!bytes) return std::nullopt;
  std::string_view base, ext;
  bool dot;
  split_name(*bytes, base, ext, dot);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot && ext.empty()))
    return std::nullopt;
  if (!valid_part(base, false) || !valid_part(ext, false)) return std::nullopt;
  return dos_name(*bytes);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  auto p = fcb_form(pattern);
  auto n = fcb_form(name);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::optional<std::string> device_name(std::string_view name) {
  std::string base = dos_upper(name.substr(0, name.find('.')));
  static constexpr const char* devices[] = {"NUL",  "CON",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                            "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (const char* d : devices)
    if (base == d) return base;
  return std::nullopt;
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// -1, 0 or 1 as `a` comes before, with or after `b` in the numeric order of one part.
int compare_numeric(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = is_digit(a[i]), db = is_digit(b[j]);
    if (da != db) return da ? -1 : 1;  // a number before any other character
    if (da) {
      size_t i2 = i, j2 = j;
      while (i2 < a.size() && a[i2] == '0') ++i2;
      while (j2 < b.size() && b[j2] == '0') ++j2;
      size_t ie = i2, je = j2;
      while (ie < a.size() && is_digit(a[ie])) ++ie;
      while (je < b.size() && is_digit(b[je])) ++je;
      // By value without converting: no overflow on long runs.
      if (ie - i2 != je - j2) return ie - i2 < je - j2 ? -1 : 1;
      if (int c = a.substr(i2, ie - i2).compare(b.substr(j2, je - j2)); c != 0)
        return c < 0 ? -1 : 1;
      i = ie;
      j = je;
      continue;
    }
    const uint8_t ca = dos_upper(static_cast<uint8_t>(a[i]));
    const uint8_t cb = dos_upper(static_cast<uint8_t>(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (a.size() - i == b.size() - j) return 0;
  return a.size() - i < b.size() - j ? -1 : 1;
}

// "NAME.EXT" as NAME and EXT at its last dot; "." and ".." are names of their own.
std::pair<std::string_view, std::string_view> name_and_extension(std::string_view n) {
  const size_t dot = n.rfind('.');
  if (dot == std::string_view::npos || n == "." || n == "..") return {n, {}};
  return {n.substr(0, dot), n.substr(dot + 1)};
}

}  // namespace

bool numeric_name_less(std::string_view a, std::string_view b) {
  const auto [name_a, ext_a] = name_and_extension(a);
  const auto [name_b, ext_b] = name_and_extension(b);
  if (int c = compare_numeric(name_a, name_b); c != 0) return c < 0;
  if (int c = compare_numeric(ext_a, ext_b); c != 0) return c < 0;
  return dos_upper(a) < dos_upper(b);
}

}  // namespace dos
