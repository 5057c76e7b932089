#include "command/name_rules.h"

#include <algorithm>
#include <cctype>

#include "dosrules/paths.h"

namespace shell {

namespace {

std::pair<std::string, std::string> split_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name == "." || name == "..") return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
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

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

bool has_wildcard(std::string_view path) {
  return dos::file_part(path).find_first_of("*?") != std::string::npos;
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
