// The PROMPT setting turned into the text shown before each command line.
#pragma once

#include <string>
#include <string_view>

namespace shell {

struct PromptFacts {
  std::string directory;  // "C:\HV"
  char drive = 'C';
  std::string time;     // "21:49:09.00"
  std::string date;     // "Sun 12-20-2026"
  std::string version;  // "HVDOS Version 5.00"
};

// $P directory, $N drive, $G >, $L <, $B |, $Q =, $$ $, $_ line end, $E ESC,
// $H backspace, $T time, $D date, $V version; other "$x" pairs show nothing.
std::string expand_prompt(std::string_view setting, const PromptFacts& facts);

}  // namespace shell
