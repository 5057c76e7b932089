// The interactive prompt's line editing, as a pure state machine over key codes.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// Keys come as DOS gives them: a character, or 0 and a scan code for an extended key.
// Backspace and Left erase the last character; Esc clears the line; F1 and Right copy
// one character of the previous line, F3 the rest of it, Up brings it back whole;
// Enter ends the line. What the editor wants shown comes back from key().
class LineEditor {
 public:
  static constexpr size_t max_length = 126;  // DOS's command line limit

  explicit LineEditor(std::string previous = "") : previous_(std::move(previous)) {}

  // One key; gives the text to echo (characters, "\b \b" to rub out).
  std::string key(uint8_t character, uint8_t scan = 0);
  bool done() const { return done_; }
  const std::string& line() const { return line_; }

 private:
  std::string erase_all();
  std::string append(char c);

  std::string previous_;
  std::string line_;
  bool done_ = false;
};

}  // namespace shell
