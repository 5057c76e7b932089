#include "manager/decimal_text.h"

#include <limits>

namespace hv {

std::string decimal_text(int64_t value) {
  constexpr int64_t high = std::numeric_limits<int32_t>::max();
  constexpr int64_t low = std::numeric_limits<int32_t>::min();
  if (value > high) value = high;
  if (value < low) value = low;
  return std::to_string(value);
}

}  // namespace hv
