// What a fuzz target asserts: a check that holds in every build (not assert(), which
// NDEBUG removes) and says which rule broke and on what, before libFuzzer saves the
// input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// A temporary folder for the target's whole run, made at the first call and removed
// with all it holds when the run ends (a crash leaves it, with what the input made).
inline const std::filesystem::path& run_folder() {
  static const std::filesystem::path* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvdos-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      broken("a temporary folder", pattern, __FILE__, __LINE__);
    auto* made = new std::filesystem::path(pattern);  // outlives every static of the run
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(run_folder(), ec);
    });
    return made;
  }();
  return *folder;
}

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail) \
  ((cond) ? (void)0 : ::fuzz::broken(#cond, (detail), __FILE__, __LINE__))
