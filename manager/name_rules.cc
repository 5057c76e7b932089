#include "manager/name_rules.h"

#include "dosrules/names.h"

namespace hv {
namespace {

// The bytes DOS allows in a file name: no controls, blank or DEL, and none of
// " * + , . / : ; < = > ? [ \ ] | (the dot only between name and extension).
bool is_name_byte(unsigned char b) {
  if (b <= 0x20 || b == 0x7F) return false;
  constexpr std::string_view refused = "\"*+,./:;<=>?[\\]|";
  return refused.find(static_cast<char>(b)) == std::string_view::npos;
}

}  // namespace

bool is_reserved_name(std::string_view name) {
  return name == "\\" || name == "c:\\" || name == "C:\\" || dos::same_dos_name(name, "dos") ||
         dos::same_dos_name(name, "hv");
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
