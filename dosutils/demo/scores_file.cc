#include "scores_file.h"

#include <cstdio>

namespace play {

int count_plays(std::string_view text) {
  int count = 0;
  bool in_line = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\x1a') {
      if (in_line) ++count;
      in_line = false;
      if (c == '\x1a') return count;
    } else {
      in_line = true;
    }
  }
  return in_line ? count + 1 : count;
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
                static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second),
                key_text);
  return line;
}

}  // namespace play
