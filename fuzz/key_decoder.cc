// The terminal key decoder on any bytes, a key script's and a terminal's alike: each
// key takes at least one byte and no more than there are; "incomplete" only while
// more may come; and a key whose bytes arrive in pieces (the decoder asking for more
// after each piece) is the key those bytes give when they arrive at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bios/key_decoder.h"
#include "fuzz/fuzz_check.h"

using dos::detail::DecodedKey;

namespace {

bool same(const DecodedKey& a, const DecodedKey& b) {
  return a.kind == b.kind && a.code == b.code && a.length == b.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool from_terminal = data[0] & 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0; at < bytes.size();) {
    std::string_view rest = bytes.substr(at);
    DecodedKey last = dos::detail::decode_key(rest, false, from_terminal);
    FUZZ_CHECK(last.kind != DecodedKey::Kind::incomplete, rest);
    FUZZ_CHECK(last.length >= 1 && last.length <= rest.size(), rest);

    DecodedKey whole = dos::detail::decode_key(rest, true, from_terminal);
    if (whole.kind != DecodedKey::Kind::incomplete) {
      FUZZ_CHECK(whole.length >= 1 && whole.length <= rest.size(), rest);
      // Piece by piece: every shorter start waits for more, or is this key already.
      for (size_t n = 1; n < whole.length; ++n) {
        DecodedKey part = dos::detail::decode_key(rest.substr(0, n), true, from_terminal);
        FUZZ_CHECK(part.kind == DecodedKey::Kind::incomplete || same(part, whole),
                   rest.substr(0, whole.length));
      }
    }
    at += last.length;
  }
  return 0;
}
