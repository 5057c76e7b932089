// What a fuzz target asserts: a check that holds in every build (not assert(), which
// NDEBUG removes) and says which rule broke and on what, before libFuzzer saves the
// input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void broken(const char* rule, std::string_view detail, const char* file,
                                int line) {
  std::fprintf(stderr, "%s:%d: broken: %s", file, line, rule);
  if (!detail.empty()) {
    std::fprintf(stderr, " [");
    for (unsigned char c : detail) {
      if (c >= 0x20 && c < 0x7F && c != '\\')
        std::fputc(c, stderr);
      else
        std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "]");
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

// A host name read from a bookkeeping or settings file: one plain name inside its
// own directory.
inline bool plain_host_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail) \
  ((cond) ? (void)0 : ::fuzz::broken(#cond, (detail), __FILE__, __LINE__))
