// The splitter's screen and keyboard: a console stream written straight into screen
// memory (so a redirected standard output does not hide it), direct cell access for
// the progress counter, keyboard polling, and the break key.
//
// Columns and rows count from 1. Rows are 80 cells (160 bytes) long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "splitter/bios_port.h"

namespace hvsplit {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

class Console {
 public:
  // exit_program ends the program with the exit code and does not come back.
  Console(BiosPort& bios, std::function<void(uint8_t)> exit_program);

  // Start-up: a text mode, the text attribute from the cell under the cursor, the break
  // key watched, then detect_video.
  void start();
  // Screen segment and snow checking from the video mode and the three adapter probes.
  void detect_video();

  uint16_t screen_segment() const { return screen_segment_; }
  bool check_snow() const { return check_snow_; }
  uint16_t page_offset() const { return page_offset_; }
  uint8_t text_attribute() const { return text_attribute_; }

  // No bounds checks: callers keep to the screen.
  Cell read_cell(uint8_t column, uint8_t row);
  uint8_t attribute_at(uint8_t column, uint8_t row);
  // Stores the text from (column, row) on; the cursor does not move; past the end of a
  // row the next row follows.
  void write_text_at(uint8_t column, uint8_t row, uint8_t attribute, std::string_view text);

  uint8_t cursor_column();
  uint8_t cursor_row();
  // A position outside the 80 x 25 screen is ignored.
  void move_cursor(int column, int row);

  // The console stream: text at the cursor in the text attribute, wrapping at the right
  // edge; CR, LF and BEL act.
  void write(std::string_view text);
  void line_end();  // CR LF; LF on the bottom row scrolls up one row
  void bell();

  bool key_waiting();
  // Waits for a key: its character, or 0 and on the next call the scan code.
  uint8_t next_key();

  // Run once when the break key ends the program, before "^C" is written (the split run
  // uses it to take back the split files of an unfinished run).
  void set_break_cleanup(std::function<void()> cleanup) { break_cleanup_ = std::move(cleanup); }

  // The break key's flag, set from the keyboard-break interrupt.
  static void on_break();
  static void clear_break();

 private:
  void check_break();
  void write_unchecked(std::string_view text);
  void put_char(uint8_t ch, int& column, int& row);
  void next_row(int& row);
  uint16_t move_word_in(uint16_t offset);
  void move_word_out(uint16_t offset, uint16_t word);
  void wait_for_retrace();
  uint16_t cell_offset(int column, int row) const;

  BiosPort& bios_;
  std::function<void(uint8_t)> exit_program_;
  std::function<void()> break_cleanup_;
  uint16_t screen_segment_ = 0xB800;
  bool check_snow_ = false;
  uint16_t page_offset_ = 0;
  uint8_t text_attribute_ = 0x07;
  int pending_scan_code_ = -1;
  // What write_text_at stored last, from last_text_offset_ on, while nothing else has
  // drawn since: the counter drawn again sends on only the characters that changed,
  // without reading the screen back (a cell read takes the screen's lock).
  static constexpr uint16_t no_text = 0xFFFF;
  uint16_t last_text_offset_ = no_text;
  uint8_t last_text_attribute_ = 0;
  std::string last_text_;
};

}  // namespace hvsplit
