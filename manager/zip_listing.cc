#include "manager/zip_listing.h"

#include "dosrules/names.h"
#include "manager/name_rules.h"

namespace hv {
namespace {

bool is_rule(std::string_view line) {
  return line.starts_with("--------");
}

// The text after the first `fields` blank-separated fields of a line.
std::string_view after_fields(std::string_view line, int fields) {
  size_t i = 0;
  for (int f = 0; f < fields; ++f) {
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

}  // namespace

std::vector<std::string> listed_entries(std::string_view listing) {
  std::vector<std::string> names;
  int rules = 0;
  while (!listing.empty() && rules < 2) {
    const size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_rule(line)) {
      ++rules;
    } else if (rules == 1) {
      // Length, size, ratio, date, time, then the name (which may hold blanks).
      names.emplace_back(after_fields(line, 5));
    }
  }
  return names;
}

bool lies_in_directory(std::string_view entry, std::string_view name) {
  const size_t cut = entry.find_first_of("/\\");
  if (cut == std::string_view::npos || cut == 0) return false;  // at the root, or absolute
  const std::string_view first = entry.substr(0, cut);
  if (first.find(':') != std::string_view::npos) return false;  // a drive
  if (dos::dos_component(first) != dos_directory_name(name)) return false;
  // Nothing below may climb out again ("GAME/../X").
  std::string_view rest = entry.substr(cut + 1);
  while (!rest.empty()) {
    const size_t next = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, next);
    if (part == "." || part == "..") return false;
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return true;
}

}  // namespace hv
