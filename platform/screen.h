// The 80 x 25 text screen: a cell model kept in the session (so every process of the
// session knows what stands where, and where the cursor is) and a renderer that
// draws each change at once on a Terminal as VT/ANSI text in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session.h"
#include "terminal.h"

namespace dos::detail {

class Screen {
 public:
  Screen(SessionState& state, Terminal& terminal) : s_(state), t_(terminal) {}

  // Teletype: CR, LF, BS and BEL act (BEL and the line ends pass to the terminal as
  // they are); other bytes are glyphs at the cursor, which advances and wraps; LF on
  // the bottom row scrolls.
  void teletype(uint8_t ch);
  // The console device also expands TAB to the next multiple of 8.
  void console_write(std::string_view bytes);
  // A cell write: the cursor stays where it is.
  void write_cell(int row, int column, uint16_t word);
  uint16_t cell(int row, int column) const { return s_.cells[row][column]; }
  void set_cursor(int row, int column);  // outside the screen is ignored
  void set_cursor_hidden(bool hidden);
  // Empties the screen (light grey on black) and homes the cursor.
  void clear();
  // INT 10h/06h and 07h: scrolls the window up (or down) by `lines`, 0 blanks it.
  void scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attribute);
  // The terminal's title.
  void set_title(std::string_view title);
  // The first output of a session sets the terminal up: a scroll region of 25 rows
  // (so a taller terminal scrolls like the PC), an empty screen.
  void start();
  // Gives the terminal back: the whole scroll region, default colours, the cursor
  // shown where the PC's cursor stands.
  void finish();

  // What is drawn from hold() to the matching release() (they nest) goes to the
  // terminal in one piece at the outermost release.
  void hold() { ++depth_; }
  void release() { Batch batch(*this); --depth_; }

  // The SGR sequence for an attribute byte.
  static std::string sgr(uint8_t attribute, bool monochrome);

 private:
  void ensure_started();
  void sync_cursor();
  void use_attribute(uint8_t attribute);
  void draw_glyph(uint8_t ch, uint8_t attribute);
  void line_feed();
  void emit(std::string_view bytes) { out_.append(bytes); }
  // What an operation draws goes to the terminal in one piece when it is done.
  struct Batch {
    explicit Batch(Screen& s) : s(s) { ++s.depth_; }
    ~Batch() {
      if (--s.depth_ == 0 && !s.out_.empty()) {
        s.t_.write(s.out_);
        s.out_.clear();
      }
    }
    Screen& s;
  };

  SessionState& s_;
  Terminal& t_;
  std::string out_;
  int depth_ = 0;
};

// The screen of this process: the session's model on screen_terminal().
Screen& screen();

}  // namespace dos::detail
