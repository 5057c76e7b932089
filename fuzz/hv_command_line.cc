// HV's command line on any tail: at most max_parameters words, each a piece of the
// tail; a word that does not start with a quote holds no separator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "manager/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  auto words = hv::split_command_line(tail);
  FUZZ_CHECK(words.size() <= hv::max_parameters, tail);
  size_t at = 0;
  for (const std::string& w : words) {
    // The words come in the order of the tail, each found after the one before; only a
    // quoted word is empty or holds a separator.
    size_t found = tail.find(w, at);
    FUZZ_CHECK(found != std::string::npos, w);
    if (w.empty() || w.find_first_of(" ,;\t") != std::string::npos)
      FUZZ_CHECK(tail.find_first_of("\"'") != std::string::npos, tail);
    at = found + w.size();
  }
  // A tail of separators alone holds no word.
  if (tail.find_first_not_of(" ,;\t") == std::string::npos) FUZZ_CHECK(words.empty(), tail);
  return 0;
}
