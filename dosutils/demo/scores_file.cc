#include "demo/scores_file.h"

#include <cstdio>

namespace play {

int count_plays(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  int count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start).starts_with("Played on ")) ++count;
    start = end + 1;
  }
  return count;
}

std::string score_line(const dos::Date& date, const dos::TimeOfDay& time, uint8_t key) {
  char key_text[16];
  if (key > ' ' && key < 0x7F) {
    std::snprintf(key_text, sizeof key_text, "%c", key);
  } else if (key == ' ') {
    std::snprintf(key_text, sizeof key_text, "Space");
  } else if (key == '\r') {
    std::snprintf(key_text, sizeof key_text, "Enter");
  } else if (key == 0) {
    std::snprintf(key_text, sizeof key_text, "extended");
  } else {
    std::snprintf(key_text, sizeof key_text, "%u", static_cast<unsigned>(key));
  }
  char line[80];
  std::snprintf(line, sizeof line, "Played on %04u-%02u-%02u %02u:%02u:%02u, key %s",
                static_cast<unsigned>(date.year), static_cast<unsigned>(date.month),
                static_cast<unsigned>(date.day), static_cast<unsigned>(time.hour),
                static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second), key_text);
  return line;
}

}  // namespace play
