#include "name_rules.h"

namespace hv {

bool is_reserved_name(std::string_view name) {
  return name == "\\" || name == "c:\\" || name == "C:\\" || name == "dos" || name == "DOS" ||
         name == "hv" || name == "HV";
}

bool is_plain_name(std::string_view name) {
  if (name.find_first_of("*?\\/:") != std::string_view::npos) return false;
  return name.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace hv
