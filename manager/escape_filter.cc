/*
 * Works in two passes: the backslash forms become bytes first, and direct mode then cuts those
 * bytes into text, clear and cursor actions. An ESC produced by the first pass, from "\#" or
 * "\\27", therefore starts a sequence just like one already in the text. Standard mode stops after
 * the first pass. Nothing is remembered between calls, so a sequence must be whole within one
 * text.
 */
#include "manager/escape_filter.h"

namespace hv {
namespace {

constexpr char esc = '\x1b';

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Appends text to the last text action, or starts one.
void add_text(std::vector<ScreenAction>& actions, std::string_view text) {
  if (actions.empty() || actions.back().kind != ScreenAction::Kind::text) {
    actions.push_back({ScreenAction::Kind::text, "", 0, 0});
  }
  actions.back().text.append(text);
}

}  // namespace

std::string expand_backslash_forms(std::string_view text, OutputMode mode) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
      const bool bracket = i + 2 < text.size() && text[i + 2] == '[';
      if (mode == OutputMode::standard || bracket) {
        out += esc;
        // Skips only the two characters of the form; a "[" after them is copied by the next round.
        i += 2;
        continue;
      }
    }
    if (c == '\\' && i + 2 < text.size() && text[i + 1] == '\\' && is_digit(text[i + 2])) {
      unsigned code = 0;
      size_t j = i + 2;
      while (j < text.size() && is_digit(text[j])) {
        // The mask keeps a long run of digits from overflowing and leaves the low 8 bits right:
        // "\\321" gives 321 - 256 = 65, an "A".
        code = (code * 10 + static_cast<unsigned>(text[j] - '0')) & 0xFFFF;
        ++j;
      }
      out += static_cast<char>(code & 0xFF);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string filter_standard(std::string_view text) {
  return expand_backslash_forms(text, OutputMode::standard);
}

std::vector<ScreenAction> filter_direct(std::string_view text) {
  const std::string bytes = expand_backslash_forms(text, OutputMode::direct);
  std::vector<ScreenAction> actions;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != esc || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      // Searching from i + 1 steps over an ESC at i that starts no sequence, so it goes out as
      // text and the loop always advances.
      size_t end = bytes.find(esc, i + 1);
      if (end == std::string::npos) end = bytes.size();
      add_text(actions, std::string_view(bytes).substr(i, end - i));
      i = end;
      continue;
    }
    // ESC [ : up to two numbers, further ones read and ignored, then the final letter.
    size_t j = i + 2;
    // An omitted number keeps its 1: ESC [ ; 5 H gives row 0, column 4.
    int numbers[2] = {1, 1};
    int index = 0;
    while (true) {
      bool given = false;
      long value = 0;
      while (j < bytes.size() && is_digit(bytes[j])) {
        value = value * 10 + (bytes[j] - '0');
        if (value > 9999) value = 9999;
        given = true;
        ++j;
      }
      if (index < 2 && given) numbers[index] = static_cast<int>(value);
      if (j < bytes.size() && bytes[j] == ';') {
        ++index;
        ++j;
        continue;
      }
      break;
    }
    if (j >= bytes.size()) break;  // the line ended inside the sequence
    const char final_char = bytes[j];
    if (final_char == 'J' && numbers[0] == 2) {
      actions.push_back({ScreenAction::Kind::clear, "", 0, 0});
    } else if (final_char == 'H') {
      actions.push_back({ScreenAction::Kind::cursor, "", numbers[0] - 1, numbers[1] - 1});
    } else {
      add_text(actions, std::string_view(&bytes[j], 1));
    }
    i = j + 1;
  }
  return actions;
}

}  // namespace hv
