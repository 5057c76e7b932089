// Results: a value or the error met, never both and never neither.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_types.h"

namespace dos {
namespace {

TEST(Result, AFailureAlwaysHoldsAnError) {
  struct Case {
    Error given, held;
  } cases[] = {
      {Error::file_not_found, Error::file_not_found},
      {Error::access_denied, Error::access_denied},
      {Error::none, Error::general_failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.given));
    Result<int> value_or_error = c.given;
    EXPECT_FALSE(value_or_error);
    EXPECT_EQ(value_or_error.error(), c.held);
    EXPECT_EQ(value_or_error.value_or(7), 7);
    Result<void> done_or_error = c.given;
    EXPECT_FALSE(done_or_error);
    EXPECT_EQ(done_or_error.error(), c.held);
  }
  Result<void, std::string> message = std::string();
  EXPECT_FALSE(message);
  EXPECT_EQ(message.error(), "failed");
}

Result<void, std::string> refuse() {
  return "cannot write C:\\AUTOEXEC.BAT";
}
Result<bool, std::string> refuse_flag() {
  return "no flag";
}

TEST(Result, AMessageFromALiteralIsAFailure) {
  EXPECT_EQ(refuse().error(), "cannot write C:\\AUTOEXEC.BAT");
  auto flag = refuse_flag();  // not taken for the value true
  EXPECT_FALSE(flag);
  EXPECT_EQ(flag.error(), "no flag");
}

TEST(Result, SuccessHoldsTheValueAndNoError) {
  Result<std::string> text = std::string("GAME.ZIP");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "GAME.ZIP");
  EXPECT_EQ(text->size(), 8u);
  EXPECT_EQ(text.error(), Error::none);
  Result<void, std::string> done;
  EXPECT_TRUE(done);
  EXPECT_EQ(done.error(), "");
  Result<int, std::string> reported = std::string("cannot write C:\\AUTOEXEC.BAT");
  EXPECT_FALSE(reported);
  EXPECT_EQ(reported.error(), "cannot write C:\\AUTOEXEC.BAT");
}

}  // namespace
}  // namespace dos
