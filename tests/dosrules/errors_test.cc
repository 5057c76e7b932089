#include "dosrules/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace dos {
namespace {

TEST(ErrorMessage, TheTextsDosGivesByCode) {
  const std::pair<int, const char*> cases[] = {
      {0, "No error"},
      {2, "File not found"},
      {3, "Path not found"},
      {5, "Access denied"},
      {7, "Memory control blocks destroyed"},
      {15, "Invalid drive specified"},
      {21, "Drive not ready"},
      {83, "Fail on INT 24"},
      // Codes DOS gives no message for.
      {14, ""},
      {-1, ""},
      {84, ""},
      {0x10000, ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(std::string(error_message(code)), text) << code;
}

}  // namespace
}  // namespace dos
