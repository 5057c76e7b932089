#include "manager/menu_dispatch.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

TEST(DispatchKey, DigitsOfTheMenuPickTheirItem) {
  for (int items = 2; items <= 7; ++items) {
    for (int k = 1; k <= items; ++k) {
      EXPECT_EQ(dispatch_key('0' + k, items), k) << items << " items, key " << k;
    }
  }
}

TEST(DispatchKey, EveryOtherKeyRedraws) {
  const KeyCode f1 = 59 * 256, up = 72 * 256, del = 83 * 256;
  for (int items = 2; items <= 7; ++items) {
    for (KeyCode code :
         {KeyCode{'0'}, KeyCode{'0' + items + 1}, KeyCode{'9'}, KeyCode{'a'}, KeyCode{'Z'},
          KeyCode{13}, KeyCode{27}, KeyCode{' '}, KeyCode{0}, KeyCode{255}, f1, up, del}) {
      EXPECT_EQ(dispatch_key(code, items), 0) << items << " items, code " << code;
    }
  }
}

TEST(DispatchKey, ExtendedKeyWhoseScanCodeLooksLikeADigitStillRedraws) {
  // Scan code 0x31 times 256 is far above every digit.
  EXPECT_EQ(dispatch_key(0x31 * 256, 4), 0);
}

}  // namespace
}  // namespace hv
