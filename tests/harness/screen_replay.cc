// A recording played into libvterm: the final screen, the lines that appeared.
#include <vterm.h>

#include <memory>
#include <sstream>

#include "tests/harness/harness.h"

namespace hvtest {

namespace {

constexpr int default_rows = 25, default_columns = 80;
// Only these exact bytes count as a clear screen below; a screen emptied by another sequence does
// not split the recording.
const std::string clear_sequence = "\x1b[2J";

// The first byte carries the length and the top bits, each further byte six bits more. For U+2554
// the parts are 0x2, 0x15 and 0x14, which gives E2 95 94.
std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string row_text(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // A cell never written to still takes up its column, so it becomes a space and the text after
    // it stays in place.
    if (cells[i].chars[0] == 0) {
      text += ' ';
      continue;
    }
    // A cell holds a character and its combining marks, ended by a 0 unless the array is full.
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cells[i].chars[k]; ++k)
      text += utf8(cells[i].chars[k]);
    // A wide character covers the next cell as well, which must not be written as a character of
    // its own.
    if (cells[i].width > 1) i += cells[i].width - 1;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// libvterm keeps the addresses of callbacks_ and of the object itself, so a Replay must not be
// copied or moved while in use.
class Replay {
 public:
  explicit Replay(int rows = default_rows, int columns = default_columns)
      : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    // Set before any input, as the bytes of a recording are to be decoded as UTF-8.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Called for each line that leaves at the top; without it such lines would be lost, since the
    // screen holds only what is visible. Returning 1 says that the line was taken.
    callbacks_.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
      static_cast<Replay*>(user)->scrolled_.push_back(row_text(cells, cols));
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // A screen has to be reset once before it is used.
    vterm_screen_reset(screen_, 1);
  }
  // The screen and state layers belong to the terminal and go with it.
  ~Replay() { vterm_free(vt_); }

  // The parser keeps its state between calls, so a recording can be fed in pieces.
  void feed(const std::string& bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  std::vector<std::string> rows_now() const {
    std::vector<std::string> out;
    for (int r = 0; r < rows_; ++r) {
      std::vector<VTermScreenCell> cells(columns_);
      for (int c = 0; c < columns_; ++c) vterm_screen_get_cell(screen_, VTermPos{r, c}, &cells[c]);
      out.push_back(row_text(cells.data(), columns_));
    }
    return out;
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  std::vector<std::string>& scrolled() { return scrolled_; }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::string> scrolled_;
};

void drop_trailing_empty(std::vector<std::string>& v) {
  while (!v.empty() && v.back().empty()) v.pop_back();
}

}  // namespace

// The bar shows where a row's text ends. A row "C:\>" with the cursor in column 4 gives "C:\>|"
// and, below it, four spaces and "^", so the caret stands under the bar. The first line break lets
// the picture start on a line of its own in a raw string.
std::string Screen::picture() const {
  std::ostringstream out;
  out << "\n";
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    out << rows[r] << "|\n";
    if (r == cursor_row) out << std::string(cursor_column, ' ') << "^\n";
  }
  return out.str();
}

std::string Screen::paste_form() const {
  return "R\"(" + picture() + ")\"\n";
}

Screen final_screen(const std::string& recording) {
  return final_screen(recording, default_rows, default_columns);
}

Screen final_screen(const std::string& recording, int rows, int columns) {
  Replay replay(rows, columns);
  replay.feed(recording);
  Screen s;
  s.rows = replay.rows_now();
  auto pos = replay.cursor();
  s.cursor_row = pos.row;
  s.cursor_column = pos.col;
  return s;
}

// Stops the replay just before each clear to collect what is about to vanish, then feeds the clear
// itself. For "one", CR, LF, a clear and "two" the result is "one", "", "two", because the clear
// leaves the cursor on the second row. Text overwritten in place between clears is not reported.
std::vector<std::string> appeared_lines(const std::string& recording) {
  Replay replay;
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t clear = recording.find(clear_sequence, pos);
    replay.feed(
        recording.substr(pos, clear == std::string::npos ? std::string::npos : clear - pos));
    if (clear == std::string::npos) break;
    // What stood on the screen before the clear has appeared too.
    for (auto& l : replay.scrolled()) lines.push_back(l);
    // Emptied, or the next round would add the same lines again.
    replay.scrolled().clear();
    auto now = replay.rows_now();
    drop_trailing_empty(now);
    lines.insert(lines.end(), now.begin(), now.end());
    replay.feed(clear_sequence);
    pos = clear + clear_sequence.size();
  }
  // The stretch after the last clear is still to be collected; scrolled lines come first, as they
  // were above the rows now visible.
  for (auto& l : replay.scrolled()) lines.push_back(l);
  auto now = replay.rows_now();
  drop_trailing_empty(now);
  lines.insert(lines.end(), now.begin(), now.end());
  return lines;
}

namespace {
// The text of a stretch of recording without its control sequences (CSI, OSC, other
// ESC forms); LF, CR, BEL and the text itself stay. `bel_only` counts BEL instead.
std::string strip_sequences(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\x1b') {
      out += c;
      continue;
    }
    // A lone ESC at the very end is dropped.
    if (i + 1 >= bytes.size()) break;
    char k = bytes[i + 1];
    if (k == '[') {
      // A CSI sequence ends at its first byte from 0x40 to 0x7E: in ESC [ 2 J that is the J. When
      // the end is missing, j reaches the size and the rest is dropped.
      size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
      i = j;
    } else if (k == ']') {
      size_t j = i + 2;
      // An OSC sequence ends with BEL or with ESC and a backslash. Its closing BEL is skipped with
      // it, so count_bel does not take it for a sound.
      while (j < bytes.size() && bytes[j] != '\a' &&
             !(bytes[j] == '\x1b' && j + 1 < bytes.size() && bytes[j + 1] == '\\'))
        ++j;
      i = (j < bytes.size() && bytes[j] == '\x1b') ? j + 1 : j;
    } else {
      // Steps over the byte after ESC; the loop's own increment then moves on.
      i += 1;
    }
  }
  return out;
}
}  // namespace

std::string text_after_last_clear(const std::string& recording) {
  size_t clear = recording.rfind(clear_sequence);
  // With no clear at all, the whole recording is used.
  std::string rest =
      clear == std::string::npos ? recording : recording.substr(clear + clear_sequence.size());
  std::string text = strip_sequences(rest);
  std::string out;
  // The cast keeps the bytes of UTF-8 characters, which are negative where char is signed and
  // would fail the test against 0x20. A tab is dropped like the other control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r' || c == '\a') out += c;
  return out;
}

int count_bel(const std::string& recording) {
  int n = 0;
  for (char c : strip_sequences(recording)) n += c == '\a';
  return n;
}

}  // namespace hvtest
