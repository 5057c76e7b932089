#include "xcopy/xcopy_arguments.h"

#include <vector>

#include "command/name_rules.h"
#include "dosrules/names.h"

namespace xcopy {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// "12-20-26", "12/20/2026": month, day and year.
std::optional<dos::DateTime> parse_date(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int n = 0;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      parts[n] = parts[n] * 10 + (c - '0');
      digit = true;
    } else if ((c == '-' || c == '/' || c == '.') && digit && n < 2) {
      ++n;
      digit = false;
    } else {
      return std::nullopt;
    }
  }
  if (n != 2 || !digit) return std::nullopt;
  int year = parts[2] < 80 ? 2000 + parts[2] : parts[2] < 100 ? 1900 + parts[2] : parts[2];
  if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || parts[1] > 31 || year < 1980 || year > 2107)
    return std::nullopt;
  dos::DateTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(parts[0]);
  t.day = static_cast<uint8_t>(parts[1]);
  return t;
}

}  // namespace

XcopyArguments parse_xcopy_arguments(std::string_view tail) {
  XcopyArguments out;
  std::vector<std::string> names;
  for (size_t i = 0; i < tail.size();) {
    if (is_blank(tail[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    ++i;
    while (i < tail.size() && !is_blank(tail[i]) && tail[i] != '/') ++i;
    std::string word(tail.substr(start, i - start));
    if (word[0] != '/') {
      names.push_back(word);
      continue;
    }
    std::string sw = dos::dos_upper(word.substr(1));
    if (sw == "A")
      out.archive_only = true;
    else if (sw == "M")
      out.move_archive = true;
    else if (sw == "S")
      out.subdirectories = true;
    else if (sw == "E")
      out.empty_directories = true;
    else if (sw == "P")
      out.prompt_each = true;
    else if (sw == "W")
      out.wait_first = true;
    else if (sw == "V") {
    } else if (sw.size() > 2 && sw.substr(0, 2) == "D:" && parse_date(sw.substr(2))) {
      out.since = parse_date(sw.substr(2));
    } else if (!out.error) {
      out.error = "Invalid parameter - " + word;
    }
  }
  if (out.error) return out;
  if (names.empty()) {
    out.error = "Invalid number of parameters";
  } else if (names.size() > 2) {
    out.error = "Too many parameters - " + names[2];
  } else {
    out.source = names[0];
    if (names.size() == 2) out.destination = names[1];
  }
  return out;
}

}  // namespace xcopy
