#include "realmode/fcb_name.h"

#include <cstring>

#include "dosrules/names.h"

namespace realmode {

namespace {

bool separator(char c) {
  // strchr also matches the closing NUL, so the end of the text must be ruled out.
  return std::strchr(":.;,=+ \t", c) != nullptr && c != 0;
}
bool terminator(char c) {
  return static_cast<unsigned char>(c) < 0x21 || std::strchr(":.;,=+/\"[]<>|", c) != nullptr;
}
// DOS upper-cases the parsed name by the code page's table, accented letters too.
char upper(char c) {
  return static_cast<char>(dos::dos_upper(static_cast<uint8_t>(c)));
}

}  // namespace

FcbName parse_fcb_name(std::string_view text, uint8_t flags, const FcbName& keep,
                       bool (*drive_exists)(int)) {
  FcbName out;
  std::memset(out.name, ' ', sizeof out.name);
  if (flags & 0x02) out.drive = keep.drive;
  if (flags & 0x04) std::memcpy(out.name, keep.name, 8);
  if (flags & 0x08) std::memcpy(out.name + 8, keep.name + 8, 3);
  size_t i = 0;
  auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
  while (at(i) == ' ' || at(i) == '\t') ++i;
  if (flags & 0x01) {
    if (separator(at(i))) ++i;
    while (at(i) == ' ' || at(i) == '\t') ++i;
  }
  bool wild = false;
  if (at(i) != 0 && at(i + 1) == ':') {
    char d = upper(at(i));
    if (d >= 'A' && d <= 'Z') {
      int number = d - 'A';
      if (!drive_exists(number)) out.result = 0xFF;
      out.drive = static_cast<uint8_t>(number + 1);
      i += 2;
    }
  }
  auto field = [&](char* dest, size_t width) {
    bool any = false;
    size_t n = 0;
    while (at(i) != 0 && !terminator(at(i))) {
      char c = upper(at(i));
      if (c == '*') {
        if (!any) std::memset(dest, ' ', width);
        any = true;
        for (; n < width; ++n) dest[n] = '?';
        wild = true;
        ++i;
        continue;
      }
      // Blanking waits for the first character, so a field absent from the text keeps its `keep`
      // value.
      if (!any) std::memset(dest, ' ', width);
      any = true;
      // Characters past the width are dropped but still consumed, as are those after a "*".
      if (n < width) {
        dest[n++] = c;
        if (c == '?') wild = true;
      }
      ++i;
    }
  };
  field(out.name, 8);
  if (at(i) == '.') {
    ++i;
    field(out.name + 8, 3);
  }
  out.used = i;
  // An invalid drive outranks wildcards.
  if (out.result != 0xFF) out.result = wild ? 1 : 0;
  return out;
}

}  // namespace realmode
