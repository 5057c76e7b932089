// Terminal bytes to PC keys: a pure function, so the whole table is tested without a
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos::detail {

struct DecodedKey {
  enum class Kind {
    key,          // `code` is the INT 16h word: scan code << 8 | character (0 for extended keys)
    next_disk_a,  // Ctrl-F4: the PC puts the next disk into A:
    next_disk_b,  // Shift-Ctrl-F4: ... into B:
    break_key,    // Ctrl-\ stands for Ctrl-Break, which a terminal in raw mode cannot send
    ignored,      // a sequence no PC key stands for
    incomplete,   // more bytes are needed to tell
  };
  Kind kind = Kind::incomplete;
  uint16_t code = 0;
  size_t length = 0;  // bytes taken from the input
};

// Decodes the key at the start of `bytes`. `more_may_come` false means no more bytes
// will follow soon (end of a key script, or a terminal that stayed silent): then a
// lone ESC is the Esc key and a cut-off sequence is taken as far as it goes.
// Bytes from 80h up are UTF-8 and become their code page 437 character.
// `from_terminal`: ESC and a letter or digit sent together are Alt and that key, as a
// terminal sends Alt+letter (a key script's ESC stays the Esc key).
DecodedKey decode_key(std::string_view bytes, bool more_may_come, bool from_terminal = false);

// The scan code a PC keyboard gives with an ordinary character (US layout).
uint8_t scan_code_of(uint8_t ch);

}  // namespace dos::detail
