// The columns of hvdos's tables as a terminal shows them: a width counts characters
// of UTF-8 (a DOS name outside ASCII, ÜBER, is two bytes for its Ü), not bytes.
#pragma once

#include <string>

namespace hvdos {

inline size_t shown_width(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Blanks after `s` up to `width` characters.
inline std::string pad(std::string s, size_t width) {
  const size_t shown = shown_width(s);
  if (shown < width) s.append(width - shown, ' ');
  return s;
}

// Blanks before `s` up to `width` characters.
inline std::string right(const std::string& s, size_t width) {
  const size_t shown = shown_width(s);
  return shown < width ? std::string(width - shown, ' ') + s : s;
}

// A row ends at its last word.
inline std::string row(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace hvdos
