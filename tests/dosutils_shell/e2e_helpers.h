// Helpers of the end-to-end tests of COMMAND.COM, XCOPY, ATTRIB and FIND.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace dosutils_test {

inline std::vector<std::string> lines_of(const hvtest::RunResult& r) {
  return hvtest::appeared_lines(r.screen);
}

// The lines that contain `text`.
inline std::vector<std::string> lines_with(const std::vector<std::string>& lines,
                                           const std::string& text) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A batch file's lines joined with CR LF, as DOS editors write them.
inline std::string batch(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Deterministic bytes that differ from file to file.
inline std::string pattern_bytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned v = seed * 2654435761u + 1;
  for (auto& c : out) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>(v >> 16);
  }
  return out;
}

}  // namespace dosutils_test
