// The escape forms of the manager's text output. Every text it writes to the screen
// or appends to a file passes through here, parameters typed by the user included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

// Direct: straight to the display, ESC [ sequences carried out by the manager.
// Standard: to handle 1 (a file, NUL), ESC sequences passed on unchanged.
enum class OutputMode { direct, standard };

// One thing to do on the display: write bytes, clear the screen, or move the cursor.
struct ScreenAction {
  enum class Kind { text, clear, cursor } kind = Kind::text;
  std::string text;         // code page 437 bytes, for Kind::text
  int row = 0, column = 0;  // 0-based, for Kind::cursor
  bool operator==(const ScreenAction&) const = default;
};

// The backslash forms, for both modes: "\#" gives ESC (in direct mode only when
// "[" follows; otherwise both characters stay), and "\\" followed by decimal digits
// gives the one character of that code (low 8 bits), the digits consumed.
std::string expand_backslash_forms(std::string_view text, OutputMode mode);

// The bytes to send to standard output for `text` (standard mode).
std::string filter_standard(std::string_view text);

// What the display does for `text` in direct mode: after the backslash forms,
// ESC [ n ; m J with n = 2 clears the screen, ESC [ row ; column H puts the cursor
// (counted from 1; a number not given counts as 1; a third number is read and ignored).
// Any other final character, and J with another number, is written as a plain
// character; the sequence before it is dropped.
std::vector<ScreenAction> filter_direct(std::string_view text);

}  // namespace hv
