#include "manager/decimal_text.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

TEST(DecimalText, IsSigned32BitWithoutSeparators) {
  EXPECT_EQ(decimal_text(0), "0");
  EXPECT_EQ(decimal_text(1457664), "1457664");
  EXPECT_EQ(decimal_text(-5), "-5");
  EXPECT_EQ(decimal_text(2147483647), "2147483647");
  EXPECT_EQ(decimal_text(int64_t{1} << 40), "2147483647");
}

}  // namespace
}  // namespace hv
