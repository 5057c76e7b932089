#include "screen.h"

#include <cstring>

#include "screen_glyphs.h"

namespace dos::detail {

namespace {
constexpr int rows = screen_rows, columns = screen_columns;
constexpr uint16_t blank = 0x0720;

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}
}  // namespace

std::string Screen::sgr(uint8_t a, bool monochrome) {
  if (monochrome) {
    // MDA: normal, intense, underline, reverse; 00h shows nothing.
    std::string s = "\x1b[0";
    if ((a & 0x77) == 0x70) s += ";7";
    else if ((a & 0x77) == 0) s += ";8";
    else if ((a & 0x07) == 0x01) s += ";4";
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
  emit("\x1b[1;25r\x1b[0m\x1b[2J\x1b[H");
  for (auto& row : s_.cells)
    for (auto& c : row) c = blank;
  s_.cursor_row = s_.cursor_column = 0;
  s_.cursor_drawn_row = s_.cursor_drawn_column = 0;
  s_.last_attribute_drawn = 0x07;
}

void Screen::finish() {
  Batch batch(*this);
  if (!s_.screen_started) return;
  // DECSTBM homes the cursor: put it back where the PC has it.
  emit("\x1b[r\x1b[0m\x1b[?25h" + move_to(s_.cursor_row, s_.cursor_column));
  s_.last_attribute_drawn = 0x07;
  s_.screen_started = 0;
}

void Screen::sync_cursor() {
  if (s_.cursor_drawn_row == s_.cursor_row && s_.cursor_drawn_column == s_.cursor_column) return;
  emit(move_to(s_.cursor_row, s_.cursor_column));
  s_.cursor_drawn_row = s_.cursor_row;
  s_.cursor_drawn_column = s_.cursor_column;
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
  if (s_.cursor_row < rows - 1) {
    ++s_.cursor_row;
  } else {
    std::memmove(&s_.cells[0][0], &s_.cells[1][0], sizeof(uint16_t) * columns * (rows - 1));
    for (auto& c : s_.cells[rows - 1]) c = blank;
    use_attribute(0x07);  // the new row comes in blank, light grey on black
  }
  emit("\n");
  s_.cursor_drawn_row = s_.cursor_row;
}

void Screen::teletype(uint8_t ch) {
  Batch batch(*this);
  ensure_started();
  sync_cursor();
  switch (ch) {
    case 7:
      emit("\a");
      return;
    case 8:
      if (s_.cursor_column > 0) {
        --s_.cursor_column;
        emit("\b");
        s_.cursor_drawn_column = s_.cursor_column;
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
  draw_glyph(ch, attribute);
  if (++s_.cursor_column < columns) {
    s_.cursor_drawn_column = s_.cursor_column;
    return;
  }
  // Past the right edge: the PC's cursor is on the next row at once; the terminal's
  // waits, so take it there with CR LF.
  s_.cursor_column = 0;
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
  emit(move_to(row, column));
  draw_glyph(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8));
  // The terminal's cursor moved on; the PC's did not.
  emit(move_to(s_.cursor_row, s_.cursor_column));
  s_.cursor_drawn_row = s_.cursor_row;
  s_.cursor_drawn_column = s_.cursor_column;
}

void Screen::set_cursor(int row, int column) {
  Batch batch(*this);
  if (row < 0 || row >= rows || column < 0 || column >= columns) return;
  ensure_started();
  s_.cursor_row = static_cast<uint8_t>(row);
  s_.cursor_column = static_cast<uint8_t>(column);
  sync_cursor();
}

void Screen::set_cursor_hidden(bool hidden) {
  Batch batch(*this);
  ensure_started();
  s_.cursor_hidden = hidden;
  emit(hidden ? "\x1b[?25l" : "\x1b[?25h");
}

void Screen::clear() {
  Batch batch(*this);
  if (!s_.screen_started) {
    ensure_started();  // that already empties the screen
    return;
  }
  for (auto& row : s_.cells)
    for (auto& c : row) c = blank;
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
  int first = top, last = bottom;
  if (up && lines < height && top == 0 && bottom == rows - 1 && left == 0 &&
      right == columns - 1) {
    // The whole screen up: the terminal scrolls its 25-row region itself (line feeds
    // on the bottom row), so only the rows that come in are drawn, not all 2000 cells.
    emit(move_to(rows - 1, 0));
    for (int i = 0; i < lines; ++i) emit("\n");
    first = rows - lines;
  }
  for (int r = first; r <= last; ++r) {
    emit(move_to(r, left));
    for (int c = left; c <= right; ++c)
      draw_glyph(static_cast<uint8_t>(s_.cells[r][c]), static_cast<uint8_t>(s_.cells[r][c] >> 8));
  }
  emit(move_to(s_.cursor_row, s_.cursor_column));
  s_.cursor_drawn_row = s_.cursor_row;
  s_.cursor_drawn_column = s_.cursor_column;
}

void Screen::set_title(std::string_view title) {
  Batch batch(*this);
  // ESC \ ends it rather than BEL, so a recording's BEL count stays the program's own.
  emit("\x1b]0;");
  emit(title);
  emit("\x1b\\");
}

Screen& screen() {
  // The session and terminal of a process do not change once it runs, but tests swap
  // the terminal: build the view each time.
  static thread_local Screen* current = nullptr;
  static thread_local SessionState* state = nullptr;
  static thread_local Terminal* terminal = nullptr;
  if (!current || state != &session() || terminal != &screen_terminal()) {
    delete current;
    state = &session();
    terminal = &screen_terminal();
    current = new Screen(*state, *terminal);
  }
  return *current;
}

}  // namespace dos::detail
