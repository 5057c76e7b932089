// ATTRIB's command tail: attribute changes (+R -A ...), names, /S.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace attrib {

struct AttribArguments {
  uint8_t set = 0;                 // attribute bits to set
  uint8_t clear = 0;               // attribute bits to clear
  bool subdirectories = false;     // /S
  std::vector<std::string> names;  // none: *.*
  std::optional<std::string> error;
};

AttribArguments parse_attrib_arguments(std::string_view tail);

// "A  SHR     C:\HV\GAME.ZIP": the attribute columns of a listing line.
std::string attribute_columns(uint8_t attributes);

}  // namespace attrib
