#include "splitter/whole_number.h"

#include <gtest/gtest.h>

namespace hvsplit {
namespace {

struct Case {
  const char* text;
  std::optional<int32_t> value;
};

TEST(WholeNumber, ReadsDecimalAndHexadecimalWithinSigned32Bits) {
  const Case cases[] = {
      {"327680", 327680},
      {"0", 0},
      {"+12", 12},
      {"-12", -12},
      {"  42", 42},
      {"$1000", 4096},
      {"$ff", 255},
      {"$FF", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", INT32_MAX},
      {"2147483648", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"32K", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"$G", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_whole_number(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace hvsplit
