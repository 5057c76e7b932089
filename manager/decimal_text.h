// Numbers as the manager's screens print them.
#pragma once

#include <cstdint>
#include <string>

namespace hv {

// Decimal text of a signed 32-bit figure: "-" for negatives, no separators, no
// leading zeros, "0" for zero. Figures beyond the 32-bit range are held at its
// ends (2147483647), so a huge disk never prints as a negative free space.
std::string decimal_text(int64_t value);

}  // namespace hv
