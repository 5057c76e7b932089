#include "terminal/screen.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bios/screen_glyphs.h"

namespace dos::detail {

namespace {
constexpr int rows = screen_rows, columns = screen_columns;
constexpr uint16_t blank = 0x0720;
constexpr uint8_t unknown = 0xFF;  // where the terminal's cursor stands is not known

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

constexpr int64_t frame_interval_ns = 1000000000 / 60;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The monotonic clock as of the last timer tick: cheaper to read than the exact one,
// and behind it by less than its resolution.
int64_t coarse_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t coarse_lag_ns() {
  static const int64_t lag = [] {
    struct timespec r;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &r) != 0) return frame_interval_ns;
    return int64_t{r.tv_sec} * 1000000000 + r.tv_nsec;
  }();
  return lag;
}
}  // namespace

Screen::Screen(SessionState& state, Terminal& terminal) : s_(state), t_(terminal) {
  all_drawn();
  hidden_drawn_ = s_.cursor_hidden;
  take_window_size();
}

void Screen::take_window_size() {
  int height = 0, width = 0;
  if (!t_.size(height, width)) {
    window_rows_ = window_columns_ = 0;
    shown_rows_ = rows;
    shown_columns_ = columns;
    return;
  }
  window_rows_ = height;
  window_columns_ = width;
  shown_rows_ = std::min(height, rows);
  shown_columns_ = std::min(width, columns);
}

void Screen::move_cursor(int row, int column) {
  if (visible(row, column)) {
    emit(move_to(row, column));
    s_.cursor_drawn_row = static_cast<uint8_t>(row);
    s_.cursor_drawn_column = static_cast<uint8_t>(column);
    return;
  }
  emit(move_to(std::min(row, shown_rows_ - 1), std::min(column, shown_columns_ - 1)));
  s_.cursor_drawn_row = s_.cursor_drawn_column = unknown;
}

std::string scroll_region(int rows_shown) {
  return "\x1b[1;" + std::to_string(rows_shown) + "r";
}

void Screen::all_drawn() {
  std::memcpy(drawn_, s_.cells, sizeof drawn_);
  dirty_rows_ = 0;
}

void Screen::others_drew() {
  take_window_size();  // the window may have been resized meanwhile
  all_drawn();
  hidden_drawn_ = s_.cursor_hidden;
  pending_ = false;
}

void Screen::mark(int row, int column) {
  uint32_t bit = 1u << row;
  if (!(dirty_rows_ & bit)) {
    dirty_rows_ |= bit;
    dirty_first_[row] = dirty_last_[row] = static_cast<uint8_t>(column);
  } else {
    if (column < dirty_first_[row]) dirty_first_[row] = static_cast<uint8_t>(column);
    if (column > dirty_last_[row]) dirty_last_[row] = static_cast<uint8_t>(column);
  }
  pending_ = true;
}

void Screen::frame() {
  Batch batch(*this);
  last_frame_ns_ = now_ns();
  last_frame_coarse_ns_ = coarse_ns();
  if (!pending_) return;
  pending_ = false;
  bool moved = false;
  for (int r = 0; dirty_rows_ && r < rows; ++r) {
    uint32_t bit = 1u << r;
    if (!(dirty_rows_ & bit)) continue;
    dirty_rows_ &= ~bit;
    if (r >= shown_rows_) continue;  // below the window: drawn when it grows
    int at = -1;  // where the terminal's cursor stands on this row after the last glyph
    const int last = std::min<int>(dirty_last_[r], shown_columns_ - 1);
    for (int c = dirty_first_[r]; c <= last; ++c) {
      uint16_t word = s_.cells[r][c];
      if (word == drawn_[r][c]) continue;
      if (at >= 0 && at < c && c - at <= 6) {
        // A short gap of cells that stand already: drawing them again is shorter than
        // a move, and keeps the words of a line together in a recording.
        for (int g = at; g < c; ++g)
          draw_glyph(static_cast<uint8_t>(s_.cells[r][g]),
                     static_cast<uint8_t>(s_.cells[r][g] >> 8));
        at = c;
      }
      // Glyphs at the right edge leave the terminal's cursor there: move each time.
      if (at != c) emit(move_to(r, c));
      draw_glyph(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8));
      drawn_[r][c] = word;
      at = c + 1 < shown_columns_ ? c + 1 : -1;
      moved = true;
    }
  }
  if (moved || s_.cursor_drawn_row != s_.cursor_row || s_.cursor_drawn_column != s_.cursor_column) {
    move_cursor(s_.cursor_row, s_.cursor_column);
  }
  if (hidden_drawn_ != static_cast<bool>(s_.cursor_hidden)) {
    hidden_drawn_ = s_.cursor_hidden;
    emit(hidden_drawn_ ? "\x1b[?25l" : "\x1b[?25h");
  }
}

void Screen::frame_if_due() {
  if (!pending_) return;
  // Most cell writes come well within a frame's time of the last frame: the coarse
  // clock tells those apart without the exact one (the two differ by less than the
  // coarse clock's lag at each end).
  if (coarse_ns() - last_frame_coarse_ns_ < frame_interval_ns - 2 * coarse_lag_ns()) return;
  if (now_ns() - last_frame_ns_ >= frame_interval_ns) frame();
}

std::string Screen::sgr(uint8_t a, bool monochrome) {
  if (monochrome) {
    // MDA: normal, intense, underline, reverse; 00h shows nothing.
    std::string s = "\x1b[0";
    if ((a & 0x77) == 0x70)
      s += ";7";
    else if ((a & 0x77) == 0)
      s += ";8";
    else if ((a & 0x07) == 0x01)
      s += ";4";
    if (a & 0x08) s += ";1";
    if (a & 0x80) s += ";5";
    return s + "m";
  }
  if (a == 0x07) return "\x1b[0m";
  // PC colour order (blue first) to ANSI order (red first).
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  std::string s = "\x1b[0;";
  s += std::to_string(fg < 8 ? 30 + ansi[fg] : 90 + ansi[fg - 8]);
  s += ";" + std::to_string(40 + ansi[bg]);
  if (a & 0x80) s += ";5";
  return s + "m";
}

void Screen::start() {
  Batch batch(*this);
  ensure_started();
}

void Screen::ensure_started() {
  if (s_.screen_started) return;
  s_.screen_started = 1;
  take_window_size();
  emit(scroll_region(shown_rows_) + "\x1b[?7l\x1b[0m\x1b[2J\x1b[H");
  for (auto& row : s_.cells)
    for (auto& c : row) c = blank;
  all_drawn();
  pending_ = false;
  s_.cursor_row = s_.cursor_column = 0;
  s_.cursor_drawn_row = s_.cursor_drawn_column = 0;
  s_.last_attribute_drawn = 0x07;
  tell_size_if_small();
}

void Screen::tell_size_if_small() {
  int height = 0, width = 0;
  if (s_.size_told || !t_.size(height, width) || (height >= rows && width >= columns)) return;
  s_.size_told = 1;
  // Terminals that allow it take the PC's size; the others keep theirs.
  emit("\x1b[8;25;80t");
  console_write("hvdos: the PC's screen needs 80 columns and 25 rows;\r\nthis terminal has " +
                std::to_string(width) + " x " + std::to_string(height) +
                ": make the window larger.\r\n");
}

void Screen::finish() {
  Batch batch(*this);
  if (!s_.screen_started) return;
  frame();
  // DECSTBM homes the cursor: put it back where the PC has it.
  emit("\x1b[r\x1b[?7h\x1b[0m\x1b[?25h");
  move_cursor(s_.cursor_row, s_.cursor_column);
  if (s_.title_saved) {
    emit("\x1b[23;0t");
    s_.title_saved = 0;
    s_.title_shown[0] = 0;
  }
  s_.last_attribute_drawn = 0x07;
  s_.screen_started = 0;
}

void Screen::sync_cursor() {
  if (s_.cursor_drawn_row == s_.cursor_row && s_.cursor_drawn_column == s_.cursor_column) return;
  move_cursor(s_.cursor_row, s_.cursor_column);
}

void Screen::use_attribute(uint8_t attribute) {
  if (attribute == s_.last_attribute_drawn) return;
  emit(sgr(attribute, s_.video_mode == 7));
  s_.last_attribute_drawn = attribute;
}

void Screen::draw_glyph(uint8_t ch, uint8_t attribute) {
  use_attribute(attribute);
  emit(cp437_glyph(ch));
}

void Screen::line_feed() {
  const bool scrolls = s_.cursor_row == rows - 1;
  if (!scrolls) {
    ++s_.cursor_row;
  } else {
    std::memmove(&s_.cells[0][0], &s_.cells[1][0], sizeof(uint16_t) * columns * (rows - 1));
    for (auto& c : s_.cells[rows - 1]) c = blank;
    std::memmove(&drawn_[0][0], &drawn_[1][0], sizeof(uint16_t) * columns * (rows - 1));
    for (auto& c : drawn_[rows - 1]) c = blank;
    use_attribute(0x07);  // the new row comes in blank, light grey on black
  }
  if (!clipped()) {
    emit("\n");
    s_.cursor_drawn_row = s_.cursor_row;
    return;
  }
  // A smaller window: its scroll region is its own height, so a line feed there moves
  // only when the PC's screen scrolls, and the row that comes in at its bottom is drawn.
  if (scrolls) {
    emit(move_to(shown_rows_ - 1, 0) + "\n");
    const int r = shown_rows_ - 1;
    int end = shown_columns_;
    while (end > 0 && s_.cells[r][end - 1] == blank) --end;
    for (int c = 0; c < end; ++c)
      draw_glyph(static_cast<uint8_t>(s_.cells[r][c]), static_cast<uint8_t>(s_.cells[r][c] >> 8));
    for (int c = 0; c < shown_columns_; ++c) drawn_[r][c] = s_.cells[r][c];
  }
  s_.cursor_drawn_row = s_.cursor_drawn_column = unknown;
}

void Screen::teletype(uint8_t ch) {
  Batch batch(*this);
  ensure_started();
  before_stream();
  sync_cursor();
  switch (ch) {
    case 7:
      emit("\a");
      return;
    case 8:
      if (s_.cursor_column > 0) {
        --s_.cursor_column;
        if (visible(s_.cursor_row, s_.cursor_column + 1)) {
          emit("\b");
          s_.cursor_drawn_column = s_.cursor_column;
        } else {
          s_.cursor_drawn_row = s_.cursor_drawn_column = unknown;
        }
      }
      return;
    case 10:
      line_feed();
      return;
    case 13:
      s_.cursor_column = 0;
      emit("\r");
      s_.cursor_drawn_column = 0;
      return;
    default:
      break;
  }
  auto& c = s_.cells[s_.cursor_row][s_.cursor_column];
  uint8_t attribute = static_cast<uint8_t>(c >> 8);
  c = static_cast<uint16_t>(attribute << 8 | ch);
  drawn_[s_.cursor_row][s_.cursor_column] = c;
  const bool shown = visible(s_.cursor_row, s_.cursor_column);
  if (shown) draw_glyph(ch, attribute);
  if (++s_.cursor_column < columns) {
    if (shown && s_.cursor_column < shown_columns_) {
      s_.cursor_drawn_column = s_.cursor_column;
    } else {
      // At the window's right edge the terminal's cursor stays on the last glyph.
      s_.cursor_drawn_row = s_.cursor_drawn_column = unknown;
    }
    return;
  }
  // Past the right edge: the PC's cursor is on the next row at once; the terminal's
  // waits, so take it there with CR LF.
  s_.cursor_column = 0;
  if (clipped()) {
    line_feed();
    return;
  }
  emit("\r");
  line_feed();
  s_.cursor_drawn_column = 0;
}

void Screen::console_write(std::string_view bytes) {
  Batch batch(*this);
  for (char b : bytes) {
    auto ch = static_cast<uint8_t>(b);
    if (ch == 9) {
      do teletype(' ');
      while (s_.cursor_column % 8 != 0);
    } else {
      teletype(ch);
    }
  }
}

void Screen::write_cell(int row, int column, uint16_t word) {
  Batch batch(*this);
  if (row < 0 || row >= rows || column < 0 || column >= columns) return;
  ensure_started();
  s_.cells[row][column] = word;
  mark(row, column);
  frame_if_due();
}

void Screen::set_cursor(int row, int column) {
  Batch batch(*this);
  if (row < 0 || row >= rows || column < 0 || column >= columns) return;
  ensure_started();
  s_.cursor_row = static_cast<uint8_t>(row);
  s_.cursor_column = static_cast<uint8_t>(column);
  pending_ = true;
  frame_if_due();
}

void Screen::set_cursor_hidden(bool hidden) {
  Batch batch(*this);
  ensure_started();
  s_.cursor_hidden = hidden;
  pending_ = true;
  frame_if_due();
}

void Screen::clear() {
  Batch batch(*this);
  if (!s_.screen_started) {
    ensure_started();  // that already empties the screen
    return;
  }
  // What was drawn before the clear reaches the terminal (and a recording) first.
  before_stream();
  for (auto& row : s_.cells)
    for (auto& c : row) c = blank;
  all_drawn();
  emit("\x1b[0m\x1b[2J\x1b[H");
  s_.last_attribute_drawn = 0x07;
  s_.cursor_row = s_.cursor_column = 0;
  s_.cursor_drawn_row = s_.cursor_drawn_column = 0;
}

void Screen::scroll(bool up, int lines, int top, int left, int bottom, int right,
                    uint8_t attribute) {
  Batch batch(*this);
  if (bottom >= rows) bottom = rows - 1;
  if (right >= columns) right = columns - 1;
  if (top < 0 || left < 0 || top > bottom || left > right) return;
  ensure_started();
  before_stream();
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  uint16_t fill = static_cast<uint16_t>(attribute << 8 | ' ');
  if (up) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        s_.cells[r][c] = r + lines <= bottom ? s_.cells[r + lines][c] : fill;
  } else {
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        s_.cells[r][c] = r - lines >= top ? s_.cells[r - lines][c] : fill;
  }
  int first = top, last = std::min(bottom, shown_rows_ - 1);
  const int last_column = std::min(right, shown_columns_ - 1);
  if (!clipped() && up && lines < height && top == 0 && bottom == rows - 1 && left == 0 &&
      right == columns - 1) {
    // The whole screen up: the terminal scrolls its 25-row region itself (line feeds
    // on the bottom row), so only the rows that come in are drawn, not all 2000 cells.
    emit(move_to(rows - 1, 0));
    for (int i = 0; i < lines; ++i) emit("\n");
    first = rows - lines;
  }
  for (int r = first; r <= last && left <= last_column; ++r) {
    emit(move_to(r, left));
    for (int c = left; c <= last_column; ++c)
      draw_glyph(static_cast<uint8_t>(s_.cells[r][c]), static_cast<uint8_t>(s_.cells[r][c] >> 8));
  }
  move_cursor(s_.cursor_row, s_.cursor_column);
  // The window is drawn whole from the model; nothing else was waiting.
  all_drawn();
}

void Screen::set_title(std::string_view title) {
  Batch batch(*this);
  title = title.substr(0, sizeof s_.title_shown - 1);
  if (title == s_.title_shown) return;
  std::memcpy(s_.title_shown, title.data(), title.size());
  s_.title_shown[title.size()] = 0;
  if (!s_.title_saved) {
    emit("\x1b[22;0t");  // the terminal keeps its own title, given back at the end
    s_.title_saved = 1;
  }
  // ESC \ ends it rather than BEL, so a recording's BEL count stays the program's own.
  emit("\x1b]0;");
  emit(title);
  emit("\x1b\\");
}

void Screen::redraw() {
  Batch batch(*this);
  if (!s_.screen_started) return;
  take_window_size();
  emit(scroll_region(shown_rows_) + "\x1b[?7l\x1b[0m\x1b[2J");
  s_.last_attribute_drawn = 0x07;
  for (int r = 0; r < shown_rows_; ++r) {
    int end = shown_columns_;
    while (end > 0 && s_.cells[r][end - 1] == blank) --end;
    if (end == 0) continue;
    emit(move_to(r, 0));
    for (int c = 0; c < end; ++c)
      draw_glyph(static_cast<uint8_t>(s_.cells[r][c]), static_cast<uint8_t>(s_.cells[r][c] >> 8));
  }
  all_drawn();
  if (clipped()) tell_window_small();
  move_cursor(s_.cursor_row, s_.cursor_column);
  hidden_drawn_ = s_.cursor_hidden;
  emit(hidden_drawn_ ? "\x1b[?25l" : "\x1b[?25h");
  pending_ = false;
}

void Screen::tell_window_small() {
  // The words of the message at the start, folded to the window's width, over its
  // bottom rows; they stand until the PC draws those cells or the window is resized.
  const std::string text =
      "hvdos: the PC's screen needs 80 columns and 25 rows; this terminal has " +
      std::to_string(window_columns_) + " x " + std::to_string(window_rows_) +
      ": make the window larger.";
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (static_cast<int>(word.size()) > shown_columns_) {
      if (!line.empty()) lines.push_back(line);
      line.clear();
      lines.push_back(word.substr(0, shown_columns_));
      word.erase(0, shown_columns_);
    }
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > shown_columns_) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  if (static_cast<int>(lines.size()) > shown_rows_) lines.resize(shown_rows_);
  const int first = shown_rows_ - static_cast<int>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const int r = first + static_cast<int>(i);
    emit(move_to(r, 0));
    use_attribute(0x70);
    emit(lines[i] + std::string(shown_columns_ - lines[i].size(), ' '));
    // Not the model's cells: the next write there draws the cell again.
    for (int c = 0; c < shown_columns_; ++c) drawn_[r][c] = static_cast<uint16_t>(~s_.cells[r][c]);
  }
  use_attribute(0x07);
}

Screen& screen() {
  // The session and terminal of a process do not change once it runs, but tests swap
  // the terminal: build the view each time. One view for all the threads of a
  // program: its callers hold the console lock (console.h).
  static Screen* current = nullptr;
  static SessionState* state = nullptr;
  static Terminal* terminal = nullptr;
  if (!current || state != &session() || terminal != &screen_terminal()) {
    delete current;
    state = &session();
    terminal = &screen_terminal();
    current = new Screen(*state, *terminal);
  }
  return *current;
}

}  // namespace dos::detail
