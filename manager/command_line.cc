#include "manager/command_line.h"

namespace hv {
namespace {

bool is_separator(char c) {
  return c == ' ' || c == ',' || c == ';' || c == '\t';
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view tail) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < tail.size() && words.size() < max_parameters) {
    if (is_separator(tail[i])) {
      ++i;
      continue;
    }
    const char first = tail[i];
    if (first == '"' || first == '\'') {
      size_t close = tail.find(first, i + 1);
      if (close == std::string_view::npos) close = tail.size();
      words.emplace_back(tail.substr(i + 1, close - i - 1));
      // Whatever follows the closing quote starts the next word, separator or not.
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < tail.size() && !is_separator(tail[end])) ++end;
    words.emplace_back(tail.substr(i, end - i));
    i = end;
  }
  return words;
}

}  // namespace hv
