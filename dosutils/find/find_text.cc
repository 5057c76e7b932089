#include "find/find_text.h"

#include <algorithm>

#include "dosrules/names.h"

namespace find {

namespace {

// FIND /I folds case as DOS does, the code page's accented letters too.
char fold(char c) {
  return static_cast<char>(dos::dos_upper(static_cast<uint8_t>(c)));
}

// As DOS's FIND, an empty text is in no line: FIND /V "" shows every line and
// FIND /C /V "" counts them.
bool contains(std::string_view line, std::string_view text, bool ignore_case) {
  if (text.empty()) return false;
  if (!ignore_case) return line.find(text) != std::string_view::npos;
  auto it = std::search(line.begin(), line.end(), text.begin(), text.end(),
                        [](char a, char b) { return fold(a) == fold(b); });
  return it != line.end();
}

}  // namespace

FindArguments parse_find_arguments(std::string_view tail) {
  FindArguments out;
  bool have_text = false;
  for (size_t i = 0; i < tail.size();) {
    char c = tail[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '/') {
      char s = i + 1 < tail.size() ? fold(tail[i + 1]) : ' ';
      if (s == 'V')
        out.invert = true;
      else if (s == 'C')
        out.count_only = true;
      else if (s == 'N')
        out.numbers = true;
      else if (s == 'I')
        out.ignore_case = true;
      else if (!out.error)
        out.error = "FIND: Invalid switch";
      i += 2;
    } else if (c == '"' && !have_text) {
      ++i;
      bool closed = false;
      while (i < tail.size()) {
        if (tail[i] == '"') {
          if (i + 1 < tail.size() && tail[i + 1] == '"') {
            out.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        out.text += tail[i++];
      }
      if (!closed && !out.error) out.error = "FIND: Parameter format not correct";
      have_text = true;
    } else {
      size_t start = i;
      while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
      if (!have_text) {
        if (!out.error) out.error = "FIND: Parameter format not correct";
      } else {
        out.files.emplace_back(tail.substr(start, i - start));
      }
    }
  }
  if (!have_text && !out.error) out.error = "FIND: Parameter format not correct";
  return out;
}

SearchResult search_text(std::string_view content, const FindArguments& args) {
  SearchResult result;
  auto eof = content.find('\x1a');
  if (eof != std::string_view::npos) content = content.substr(0, eof);
  size_t number = 0;
  while (!content.empty()) {
    auto lf = content.find('\n');
    std::string_view line = content.substr(0, lf);
    content = lf == std::string_view::npos ? std::string_view() : content.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    if (contains(line, args.text, args.ignore_case) == args.invert) continue;
    ++result.count;
    if (args.count_only) continue;
    if (args.numbers) result.output += "[" + std::to_string(number) + "]";
    result.output += std::string(line) + "\r\n";
  }
  return result;
}

}  // namespace find
