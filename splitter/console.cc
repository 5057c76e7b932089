#include "splitter/console.h"

#include <csignal>

namespace hvsplit {

namespace {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr uint16_t cga_status_port = 0x3DA;
constexpr uint8_t horizontal_retrace = 0x01;
constexpr uint8_t vertical_retrace = 0x08;

volatile std::sig_atomic_t break_flag = 0;

}  // namespace

void Console::on_break() {
  break_flag = 1;
}
void Console::clear_break() {
  break_flag = 0;
}

Console::Console(BiosPort& bios, std::function<void(uint8_t)> exit_program)
    : bios_(bios), exit_program_(std::move(exit_program)) {}

void Console::start() {
  bios::Registers r;
  r.ax = 0x0F00;
  bios_.int10(r);
  uint8_t mode = r.al();
  if (mode != 7 && mode > 3) {
    bios::Registers set;
    set.ax = 0x0003;
    bios_.int10(set);
  }
  bios::Registers cell;
  cell.ax = 0x0800;  // character and attribute at the cursor, page 0
  bios_.int10(cell);
  text_attribute_ = static_cast<uint8_t>(cell.ah() & 0x7F);
  bios_.set_break_handler(&Console::on_break);
  detect_video();
}

void Console::detect_video() {
  bios::Registers r;
  r.ax = 0x0F00;
  bios_.int10(r);
  if (r.al() == 7) {
    screen_segment_ = 0xB000;
    check_snow_ = false;
  } else {
    screen_segment_ = 0xB800;
    bool answered = false;
    bios::Registers vga;  // VGA: video state buffer size
    vga.ax = 0x1C00;
    vga.cx = 0x0007;
    bios_.int10(vga);
    answered = vga.al() == 0x1C;
    if (!answered) {
      bios::Registers access;  // VGA: video addressing
      access.ax = 0x1200;
      access.bx = 0x0032;
      bios_.int10(access);
      answered = access.al() == 0x12;
    }
    if (!answered) {
      bios::Registers ega;  // EGA: information
      ega.ax = 0x1200;
      ega.bx = 0x0010;
      ega.cx = 0xFFFF;
      bios_.int10(ega);
      answered = ega.cx != 0xFFFF;
    }
    check_snow_ = !answered;
  }
  page_offset_ = 0;
  last_text_offset_ = no_text;
}

uint16_t Console::cell_offset(int column, int row) const {
  return static_cast<uint16_t>(page_offset_ + (row - 1) * 160 + (column - 1) * 2);
}

// A CGA shows "snow" when the processor touches screen memory while the card reads it:
// each word is moved during a retrace.
void Console::wait_for_retrace() {
  for (;;) {
    uint8_t status = bios_.in_port(cga_status_port);
    if (status & vertical_retrace) return;
    if (!(status & horizontal_retrace)) break;
  }
  while (!(bios_.in_port(cga_status_port) & horizontal_retrace)) {
  }
}

uint16_t Console::move_word_in(uint16_t offset) {
  if (!check_snow_) return bios_.peek_screen(screen_segment_, offset);
  bios_.disable_interrupts();
  wait_for_retrace();
  uint16_t word = bios_.peek_screen(screen_segment_, offset);
  bios_.enable_interrupts();
  return word;
}

void Console::move_word_out(uint16_t offset, uint16_t word) {
  if (!check_snow_) {
    bios_.poke_screen(screen_segment_, offset, word);
    return;
  }
  bios_.disable_interrupts();
  wait_for_retrace();
  bios_.poke_screen(screen_segment_, offset, word);
  bios_.enable_interrupts();
}

Cell Console::read_cell(uint8_t column, uint8_t row) {
  uint16_t word = move_word_in(cell_offset(column, row));
  return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

uint8_t Console::attribute_at(uint8_t column, uint8_t row) {
  return read_cell(column, row).attribute;
}

void Console::write_text_at(uint8_t column, uint8_t row, uint8_t attribute, std::string_view text) {
  check_break();
  const uint16_t start = cell_offset(column, row);
  // The counter is redrawn once per block; only the cells that change are sent on.
  const bool known =
      !check_snow_ && start == last_text_offset_ && attribute == last_text_attribute_;
  uint16_t offset = start;
  bios_.begin_update();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    uint16_t word = static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(c));
    const bool unchanged = known
                               ? i < last_text_.size() && last_text_[i] == c
                               : !check_snow_ && bios_.peek_screen(screen_segment_, offset) == word;
    if (!unchanged) move_word_out(offset, word);
    offset = static_cast<uint16_t>(offset + 2);
  }
  bios_.end_update();
  if (check_snow_) return;
  // A shorter text leaves the end of the longer one standing.
  if (!known || text.size() >= last_text_.size())
    last_text_.assign(text);
  else
    last_text_.replace(0, text.size(), text);
  last_text_offset_ = start;
  last_text_attribute_ = attribute;
}

uint8_t Console::cursor_column() {
  bios::Registers r;
  r.ax = 0x0300;
  bios_.int10(r);
  return static_cast<uint8_t>((r.dx & 0xFF) + 1);
}

uint8_t Console::cursor_row() {
  bios::Registers r;
  r.ax = 0x0300;
  bios_.int10(r);
  return static_cast<uint8_t>((r.dx >> 8) + 1);
}

void Console::move_cursor(int column, int row) {
  if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return;
  bios::Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<uint16_t>((row - 1) << 8 | (column - 1));
  bios_.int10(r);
}

// The stream keeps the cursor in hand while it writes and sets it once at the end, so
// that a line costs one cursor move rather than one per character.
void Console::next_row(int& row) {
  if (row < screen_rows) {
    ++row;
    return;
  }
  bios::Registers scroll;
  scroll.ax = 0x0601;
  scroll.bx = static_cast<uint16_t>(text_attribute_ << 8);
  scroll.cx = 0;
  scroll.dx = static_cast<uint16_t>((screen_rows - 1) << 8 | (screen_columns - 1));
  bios_.int10(scroll);
}

void Console::put_char(uint8_t ch, int& column, int& row) {
  switch (ch) {
    case '\a': {
      bios::Registers r;
      r.ax = 0x0E07;  // teletype BEL: the bell sounds, the cursor stays
      bios_.int10(r);
      return;
    }
    case '\r':
      column = 1;
      return;
    case '\n':
      next_row(row);
      return;
    default:
      break;
  }
  move_word_out(cell_offset(column, row), static_cast<uint16_t>(text_attribute_ << 8 | ch));
  if (column < screen_columns) {
    ++column;
  } else {
    column = 1;
    next_row(row);
  }
}

void Console::write(std::string_view text) {
  check_break();
  write_unchecked(text);
}

void Console::write_unchecked(std::string_view text) {
  last_text_offset_ = no_text;  // the stream may write over the counter or scroll it
  int column = cursor_column();
  int row = cursor_row();
  bios_.begin_update();
  for (char c : text) put_char(static_cast<uint8_t>(c), column, row);
  move_cursor(column, row);
  bios_.end_update();
  bios_.flush();
}

void Console::line_end() {
  write("\r\n");
}

void Console::bell() {
  write("\a");
}

bool Console::key_waiting() {
  check_break();
  return pending_scan_code_ >= 0 || bios_.key_ready();
}

uint8_t Console::next_key() {
  check_break();
  if (pending_scan_code_ >= 0) {
    uint8_t scan = static_cast<uint8_t>(pending_scan_code_);
    pending_scan_code_ = -1;
    return scan;
  }
  uint16_t key = bios_.read_key();
  uint8_t ch = static_cast<uint8_t>(key & 0xFF);
  if (ch == 0) pending_scan_code_ = key >> 8;
  return ch;
}

// Ctrl-Break ends the program at once with exit code 255, as DOS programs of this kind
// do; the registered clean-up runs first so that no half-made set of split files is
// left to look like a finished one.
void Console::check_break() {
  if (!break_flag) return;
  break_flag = 0;
  while (bios_.key_ready()) bios_.read_key();
  pending_scan_code_ = -1;
  if (break_cleanup_) {
    auto cleanup = std::move(break_cleanup_);
    break_cleanup_ = nullptr;
    cleanup();
  }
  write_unchecked("^C\r\n");
  exit_program_(255);
}

}  // namespace hvsplit
