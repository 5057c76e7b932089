// The interactive prompt's line editing, as a pure state machine over key codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Keys come as DOS gives them: a character, or 0 and a scan code for an extended key.
// Characters are inserted at the cursor. Left and Right move in the line (Right at its
// end copies the next character of the last line, as F1 does), Home and End go to its
// ends, Backspace erases before the cursor and Del under it, Esc clears the line. F1
// copies one character of the last line, F3 the rest of it; Up and Down walk the
// session's lines, older and newer (after the newest comes an empty line). Enter ends
// the line. What the editor wants shown comes back from key(): characters, "\b" to move
// left, "\b \b" to rub out the last character.
class LineEditor {
 public:
  static constexpr size_t max_length = 126;  // DOS's command line limit

  LineEditor() = default;
  // `history`: the lines entered so far in the session, oldest first.
  explicit LineEditor(std::vector<std::string> history)
      : history_(std::move(history)), recalled_(history_.size()) {}
  // Only the last line.
  explicit LineEditor(const std::string& last)
      : LineEditor(last.empty() ? std::vector<std::string>{} : std::vector<std::string>{last}) {}
  explicit LineEditor(const char* last) : LineEditor(std::string(last)) {}

  // One key; gives the text to echo.
  std::string key(uint8_t character, uint8_t scan = 0);
  bool done() const { return done_; }
  const std::string& line() const { return line_; }
  size_t cursor() const { return cursor_; }

 private:
  const std::string& template_line() const;
  std::string erase_all();
  std::string replace_with(const std::string& text);
  std::string insert(char c);
  std::string erase_at(size_t at);
  std::string tail_from_cursor() const;

  std::vector<std::string> history_;
  size_t recalled_ = 0;  // index into history_ of the line Up/Down brought; size(): none
  std::string line_;
  size_t cursor_ = 0;
  bool done_ = false;
};

}  // namespace shell
