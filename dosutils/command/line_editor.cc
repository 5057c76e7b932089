#include "command/line_editor.h"

namespace shell {

namespace {
constexpr uint8_t scan_f1 = 59, scan_f3 = 61, scan_home = 71, scan_up = 72, scan_left = 75,
                  scan_right = 77, scan_end = 79, scan_down = 80, scan_del = 83;

std::string lefts(size_t n) {
  return std::string(n, '\b');
}
}  // namespace

const std::string& LineEditor::template_line() const {
  static const std::string none;
  return history_.empty() ? none : history_.back();
}

std::string LineEditor::tail_from_cursor() const {
  return line_.substr(cursor_);
}

std::string LineEditor::erase_all() {
  // To the end of the line, then rub out every character.
  std::string echo = tail_from_cursor();
  for (size_t i = 0; i < line_.size(); ++i) echo += "\b \b";
  line_.clear();
  cursor_ = 0;
  return echo;
}

std::string LineEditor::replace_with(const std::string& text) {
  std::string echo = erase_all();
  line_ = text.substr(0, max_length);
  cursor_ = line_.size();
  return echo + line_;
}

std::string LineEditor::insert(char c) {
  if (line_.size() >= max_length) return "\a";
  line_.insert(cursor_, 1, c);
  ++cursor_;
  std::string rest = tail_from_cursor();
  return std::string(1, c) + rest + lefts(rest.size());
}

std::string LineEditor::erase_at(size_t at) {
  // The characters after `at` move left by one; a blank covers the old last one.
  line_.erase(at, 1);
  std::string rest = line_.substr(at);
  if (rest.empty()) return " \b";
  return rest + " " + lefts(rest.size() + 1);
}

std::string LineEditor::key(uint8_t character, uint8_t scan) {
  if (done_) return "";
  if (character == 0) {
    const std::string& last = template_line();
    switch (scan) {
      case scan_left:
        if (cursor_ == 0) return "";
        --cursor_;
        return "\b";
      case scan_right:
        if (cursor_ < line_.size()) return std::string(1, line_[cursor_++]);
        [[fallthrough]];
      case scan_f1:
        // One character of the last line, at the same place.
        if (cursor_ == line_.size() && line_.size() < last.size())
          return insert(last[line_.size()]);
        return "";
      case scan_f3: {
        std::string echo = tail_from_cursor();
        cursor_ = line_.size();
        while (line_.size() < last.size() && line_.size() < max_length)
          echo += insert(last[line_.size()]);
        return echo;
      }
      case scan_home: {
        std::string echo = lefts(cursor_);
        cursor_ = 0;
        return echo;
      }
      case scan_end: {
        std::string echo = tail_from_cursor();
        cursor_ = line_.size();
        return echo;
      }
      case scan_del:
        if (cursor_ >= line_.size()) return "";
        return erase_at(cursor_);
      case scan_up:
        if (history_.empty()) return "";
        if (recalled_ > 0) --recalled_;
        return replace_with(history_[recalled_]);
      case scan_down:
        if (recalled_ >= history_.size()) return "";
        ++recalled_;
        return replace_with(recalled_ < history_.size() ? history_[recalled_] : std::string());
      default:
        return "";
    }
  }
  switch (character) {
    case '\r':
      done_ = true;
      return "\r\n";
    case 8:
    case 127: {
      if (cursor_ == 0) return "";
      if (cursor_ == line_.size()) {
        line_.pop_back();
        --cursor_;
        return "\b \b";
      }
      --cursor_;
      return "\b" + erase_at(cursor_);
    }
    case 27:
      return erase_all();
    case '\n':
      return "";
    default:
      if (character < 32 && character != '\t') return "";
      return insert(static_cast<char>(character));
  }
}

}  // namespace shell
