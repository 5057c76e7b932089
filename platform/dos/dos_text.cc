// Text from other systems in the PC's code page.
#include "dosrules/names.h"
#include "platform/dos.h"

namespace dos {

std::string code_page_of_utf8(std::string_view text, char replacement) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80             ? 1
                 : (b & 0xE0) == 0xC0 ? 2
                 : (b & 0xF0) == 0xE0 ? 3
                 : (b & 0xF8) == 0xF0 ? 4
                                      : 0;
    // The bounds test comes first, as the loop below reads text[i + k] only while whole holds.
    bool whole = len > 0 && i + len <= text.size();
    for (size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // A broken sequence uses up one byte, so what follows is still decoded: C3 41 gives the
    // replacement, then "A".
    if (!whole) len = 1;
    auto one = whole ? utf8_to_cp437(text.substr(i, len)) : std::nullopt;
    out += one && one->size() == 1 ? (*one)[0] : replacement;
    i += len;
  }
  return out;
}

}  // namespace dos
