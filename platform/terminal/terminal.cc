#include "terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace dos::detail {

namespace {

class FileTerminal : public Terminal {
 public:
  FileTerminal() {
    if (const char* file = std::getenv("HVDOS_SCREEN"); file && *file) {
      fd_ = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } else {
      fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      tty_ = fd_ >= 0;
    }
  }
  bool size(int& rows, int& columns) override {
    struct winsize w {};
    if (!tty_ || ioctl(fd_, TIOCGWINSZ, &w) != 0 || w.ws_row == 0 || w.ws_col == 0) return false;
    rows = w.ws_row;
    columns = w.ws_col;
    return true;
  }
  bool seen() override { return fd_ >= 0; }
  void write(std::string_view bytes) override {
    if (fd_ < 0) return;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool tty_ = false;
};

Terminal* replacement = nullptr;

// The terminal mode found before raw mode was set; restored from signal handlers too,
// so it is plain data.
struct termios saved_mode;
volatile bool mode_saved = false;

}  // namespace

Terminal& screen_terminal() {
  if (replacement) return *replacement;
  static FileTerminal real;
  return real;
}

void set_screen_terminal(Terminal* terminal) {
  replacement = terminal;
}

void settle_screen_file() {
  const char* file = std::getenv("HVDOS_SCREEN");
  if (file == nullptr || *file == 0 || *file == '/') return;
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return;
  const std::string whole = std::string(here) + "/" + file;
  ::setenv("HVDOS_SCREEN", whole.c_str(), 1);
}

// Whether standard input is a terminal: -1 until asked. A key poll should cost no
// more than the look at the input itself.
int keyboard_kind = -1;

bool keyboard_is_terminal() {
  if (keyboard_kind < 0) keyboard_kind = isatty(STDIN_FILENO) == 1 ? 1 : 0;
  return keyboard_kind == 1;
}

void forget_keyboard_kind() {
  keyboard_kind = -1;
}

void enter_keyboard_mode() {
  if (mode_saved || !keyboard_is_terminal()) return;
  struct termios mode;
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  saved_mode = mode;
  mode_saved = true;
  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void restore_keyboard_mode() {
  if (!mode_saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_saved = false;
}

}  // namespace dos::detail
