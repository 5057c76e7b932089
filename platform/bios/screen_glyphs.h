// Code page 437 as the screen shows it, in Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace dos::detail {

// The UTF-8 form of the glyph of a CP437 code (00h shows as a blank).
const char* cp437_glyph(uint8_t ch);
// The CP437 code of a Unicode character from 80h up, when the code page has it.
std::optional<uint8_t> cp437_from_unicode(char32_t u);

}  // namespace dos::detail
