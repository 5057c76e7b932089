// The 80 x 25 text screen: a cell model kept in the session (so every process of the
// session knows what stands where, and where the cursor is) and a renderer that draws
// it on a Terminal as VT/ANSI text in UTF-8.
//
// Text written as a stream (teletype, the console) goes to the terminal as it comes,
// so a recording holds its lines. Cell writes, cursor moves and the cursor's shape are
// drawn by frames: the cells that differ from what the terminal shows, at most 60
// frames a second, and at once before a key wait, a child program, the program's end
// and any stream text (so the order on the terminal is the order of the writes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/session.h"
#include "terminal/terminal.h"

namespace dos::detail {

class Screen {
 public:
  // The terminal shows the model when a screen is made: a parent draws what it has
  // before it starts a child.
  Screen(SessionState& state, Terminal& terminal);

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
  // The terminal's title (sent only when it changes). The terminal's own title is
  // saved first and given back by finish().
  void set_title(std::string_view title);
  // Draws the whole screen again from the model (the terminal was resized). A window
  // smaller than the PC's screen shows its top left part, and is told over its bottom
  // rows (not in the model) what the PC needs.
  void redraw();
  // The first output of a session sets the terminal up: a scroll region of 25 rows
  // (so a taller terminal scrolls like the PC), no autowrap (a narrower one cuts rows
  // off instead of wrapping them), an empty screen. A terminal smaller than 80 x 25 is
  // asked to grow, and the user is told once what size the PC needs.
  void start();
  // Gives the terminal back: the whole scroll region, autowrap, default colours, its
  // own title, the cursor shown where the PC's cursor stands.
  void finish();

  // What is drawn from hold() to the matching release() (they nest) goes to the
  // terminal in one piece at the outermost release.
  void hold() { ++depth_; }
  void release() {
    Batch batch(*this);
    --depth_;
  }

  // Draws what changed since the last frame (nothing when nothing did).
  void frame();
  // A frame when the last one is old enough for the next (1/60 s).
  void frame_if_due();
  // Another program of the session drew on the terminal (a child that ended): what
  // the model holds is what it shows.
  void others_drew();

  // The SGR sequence for an attribute byte.
  static std::string sgr(uint8_t attribute, bool monochrome);

 private:
  void ensure_started();
  void tell_size_if_small();
  // The part of the PC's screen the window shows: all of it, or in a smaller window
  // its top rows and left columns. Nothing is drawn outside it (a terminal would put
  // it on its last row or column).
  void take_window_size();
  bool clipped() const { return shown_rows_ < rows_of_pc || shown_columns_ < columns_of_pc; }
  bool visible(int row, int column) const { return row < shown_rows_ && column < shown_columns_; }
  // A cursor move the terminal can make: to a cell outside the window it goes to the
  // window's edge, and where the terminal's cursor stands is then unknown.
  void move_cursor(int row, int column);
  void tell_window_small();
  void sync_cursor();
  void use_attribute(uint8_t attribute);
  void draw_glyph(uint8_t ch, uint8_t attribute);
  void line_feed();
  void emit(std::string_view bytes) { out_.append(bytes); }
  void before_stream() {
    if (pending_) frame();
  }
  void mark(int row, int column);
  void all_drawn();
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

  static constexpr int rows_of_pc = screen_rows, columns_of_pc = screen_columns;
  SessionState& s_;
  Terminal& t_;
  int shown_rows_ = rows_of_pc, shown_columns_ = columns_of_pc;
  int window_rows_ = 0, window_columns_ = 0;  // the terminal's own size, 0 for a recording
  std::string out_;
  int depth_ = 0;
  // What the terminal shows of the cells; which rows have cells to look at, and where.
  uint16_t drawn_[screen_rows][screen_columns];
  uint8_t dirty_first_[screen_rows], dirty_last_[screen_rows];
  uint32_t dirty_rows_ = 0;
  bool pending_ = false;  // cells, the cursor or its shape wait for a frame
  bool hidden_drawn_ = false;
  int64_t last_frame_ns_ = 0;
  int64_t last_frame_coarse_ns_ = 0;  // the coarse clock at the last frame
};

// The screen of this process: the session's model on screen_terminal().
Screen& screen();

}  // namespace dos::detail
