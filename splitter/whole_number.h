// The splitter's one rule for reading a whole number from an option (/s327680, /3).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hvsplit {

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits
// (either case), and nothing after them. Empty text, any other character or a value
// outside the signed 32-bit range gives nullopt.
std::optional<int32_t> parse_whole_number(std::string_view text);

}  // namespace hvsplit
