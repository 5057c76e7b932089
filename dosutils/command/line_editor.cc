#include "line_editor.h"

namespace shell {

namespace {
constexpr uint8_t scan_f1 = 59, scan_f3 = 61, scan_up = 72, scan_left = 75, scan_right = 77;
}

std::string LineEditor::erase_all() {
  std::string echo;
  for (size_t i = 0; i < line_.size(); ++i) echo += "\b \b";
  line_.clear();
  return echo;
}

std::string LineEditor::append(char c) {
  if (line_.size() >= max_length) return "\a";
  line_ += c;
  return std::string(1, c);
}

std::string LineEditor::key(uint8_t character, uint8_t scan) {
  if (done_) return "";
  if (character == 0) {
    switch (scan) {
      case scan_left:
        character = 8;
        break;
      case scan_f1:
      case scan_right:
        return line_.size() < previous_.size() ? append(previous_[line_.size()]) : "";
      case scan_f3: {
        std::string echo;
        while (line_.size() < previous_.size() && line_.size() < max_length) echo += append(previous_[line_.size()]);
        return echo;
      }
      case scan_up: {
        std::string echo = erase_all();
        for (char c : previous_) echo += append(c);
        return echo;
      }
      default:
        return "";
    }
  }
  switch (character) {
    case '\r':
      done_ = true;
      return "\r\n";
    case 8:
    case 127:
      if (line_.empty()) return "";
      line_.pop_back();
      return "\b \b";
    case 27:
      return erase_all();
    case '\n':
      return "";
    default:
      if (character < 32 && character != '\t') return "";
      return append(static_cast<char>(character));
  }
}

}  // namespace shell
