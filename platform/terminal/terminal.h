// Where the screen is drawn: a terminal, or the HVDOS_SCREEN recording. Behind an
// interface so the renderer is tested against a string.
#pragma once

#include <string>
#include <string_view>

namespace dos::detail {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends bytes as they are (VT/ANSI, UTF-8).
  virtual void write(std::string_view bytes) = 0;
  // Whether what is sent is seen: false for a screen that has neither a terminal nor
  // a recording to go to.
  virtual bool seen() { return true; }
  // The size of a real terminal in rows and columns; false for a recording.
  virtual bool size(int& rows, int& columns) {
    (void)rows;
    (void)columns;
    return false;
  }
};

// Collects what was sent, for tests.
class StringTerminal : public Terminal {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  bool size(int& r, int& c) override {
    if (rows == 0) return false;
    r = rows;
    c = columns;
    return true;
  }
  std::string text;
  int rows = 0, columns = 0;  // 0: a recording, no size
};

// The screen of this process: the file named by HVDOS_SCREEN (appended, shared by
// every process of the session), else the controlling terminal (/dev/tty), else
// nothing. Never standard output.
Terminal& screen_terminal();
// Replaces the screen terminal (tests); nullptr puts the real one back.
void set_screen_terminal(Terminal* terminal);
// A relative HVDOS_SCREEN is taken against the host working folder of the process
// that starts a session, once, and handed on as an absolute path: every program of
// the session then appends to that one file, whatever folder it runs in (a program
// runs in the host folder of its DOS directory, which would put a recording of its
// own on a drive).
void settle_screen_file();

// The keyboard side of a terminal on standard input: raw mode without echo, so Ctrl-C
// and every key arrive as bytes. Restored by restore_keyboard_mode() on every way out.
void enter_keyboard_mode();
void restore_keyboard_mode();
// Standard input is a terminal (keys come one by one, a lone ESC needs a pause to tell).
// Asked of the host once; forget_keyboard_kind() after standard input is replaced.
bool keyboard_is_terminal();
void forget_keyboard_kind();

}  // namespace dos::detail
