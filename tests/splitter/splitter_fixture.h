// One run of the splitter on a fake screen and a fake disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "splitter/console.h"
#include "splitter/splitter_program.h"
#include "tests/splitter/fake_bios.h"
#include "tests/splitter/fake_dos.h"

namespace hvsplit_test {

struct ProgramExit {
  uint8_t code;
};

// Bytes that show where they came from, so a misplaced block is seen.
inline std::string source_bytes(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return s;
}

class SplitterRun : public ::testing::Test {
 protected:
  SplitterRun() { hvsplit::Console::clear_break(); }

  int run(const std::vector<std::string>& words) {
    try {
      return hvsplit::run_splitter(console, dos, words);
    } catch (const ProgramExit& e) {
      return e.code;
    }
  }
  // Sizes of base.1, base.2, ... up to the first one missing.
  std::vector<size_t> split_sizes(const std::string& base) const {
    std::vector<size_t> sizes;
    for (int n = 1; dos.has(base + "." + std::to_string(n)); ++n) {
      sizes.push_back(dos.data(base + "." + std::to_string(n)).size());
    }
    return sizes;
  }
  std::string joined(const std::string& base) const {
    std::string all;
    for (int n = 1; dos.has(base + "." + std::to_string(n)); ++n) {
      all += dos.data(base + "." + std::to_string(n));
    }
    return all;
  }

  FakeBios bios;
  FakeDos dos;
  hvsplit::Console console{bios, [](uint8_t code) { throw ProgramExit{code}; }};
};

}  // namespace hvsplit_test
