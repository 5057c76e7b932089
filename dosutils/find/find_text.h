// FIND's rules as pure functions: its command tail and the search through a text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace find {

struct FindArguments {
  bool invert = false;             // /V: the lines without the text
  bool count_only = false;         // /C: only how many lines
  bool numbers = false;            // /N: "[n]" before each line
  bool ignore_case = false;        // /I
  std::string text;                // between the double quotes; "" inside stands for one "
  std::vector<std::string> files;  // none: standard input
  std::optional<std::string> error;
};

// FIND [/V] [/C] [/N] [/I] "text" [file...]; switches may also follow the text.
FindArguments parse_find_arguments(std::string_view tail);

struct SearchResult {
  std::string output;  // the lines to show, each ended with CR LF (nothing with /C)
  size_t count = 0;    // lines that qualified
};

// The lines of `content` (ended by LF or CR LF; Ctrl-Z ends the text) that hold
// the text, or with /V those that do not.
SearchResult search_text(std::string_view content, const FindArguments& args);

}  // namespace find
