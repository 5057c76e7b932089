#include "name_rules.h"

#include <algorithm>
#include <cctype>

#include "dosrules/paths.h"

namespace shell {

namespace {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::pair<std::string, std::string> split_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name == "." || name == "..") return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares digit strings by value without converting (no overflow on long runs).
int compare_numbers(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

std::string apply_part(std::string_view name, std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') {
      if (i < name.size()) out += name.substr(i);
      break;
    }
    if (p == '?') {
      if (i < name.size()) out += name[i];
    } else {
      out += p;
    }
  }
  return out;
}

}  // namespace

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_char(x) == upper_char(y);
         });
}

bool has_wildcard(std::string_view path) {
  return dos::file_part(path).find_first_of("*?") != std::string::npos;
}

bool numeric_name_less(std::string_view a, std::string_view b) {
  auto [base_a, ext_a] = split_name(to_upper(a));
  auto [base_b, ext_b] = split_name(to_upper(b));
  if (base_a != base_b) return base_a < base_b;
  if (ext_a.empty() || ext_b.empty()) return ext_a.empty() && !ext_b.empty();
  bool num_a = all_digits(ext_a), num_b = all_digits(ext_b);
  if (num_a && num_b) {
    int c = compare_numbers(ext_a, ext_b);
    return c != 0 ? c < 0 : ext_a < ext_b;  // "01" and "1": a fixed order all the same
  }
  if (num_a != num_b) return num_a;
  return ext_a < ext_b;
}

std::string apply_name_pattern(std::string_view name, std::string_view pattern) {
  auto [base, ext] = split_name(name);
  auto [pbase, pext] = split_name(pattern);
  bool pattern_has_dot = pattern.find('.') != std::string_view::npos;
  std::string out = apply_part(base, pbase);
  std::string out_ext = pattern_has_dot ? apply_part(ext, pext) : std::string();
  if (!out_ext.empty()) out += "." + out_ext;
  return out;
}

}  // namespace shell
