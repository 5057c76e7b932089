#include "name_rules.h"

#include "dosrules/names.h"

namespace hv {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The bytes DOS allows in a file name: no controls, blank or DEL, and none of
// " * + , . / : ; < = > ? [ \ ] | (the dot only between name and extension).
bool is_name_byte(unsigned char b) {
  if (b <= 0x20 || b == 0x7F) return false;
  constexpr std::string_view refused = "\"*+,./:;<=>?[\\]|";
  return refused.find(static_cast<char>(b)) == std::string_view::npos;
}

}  // namespace

bool is_reserved_name(std::string_view name) {
  return name == "\\" || name == "c:\\" || name == "C:\\" || equals_ignoring_case(name, "dos") ||
         equals_ignoring_case(name, "hv");
}

bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_name_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string dos_directory_name(std::string_view name) {
  return dos::dos_upper(name.substr(0, 8));
}

}  // namespace hv
