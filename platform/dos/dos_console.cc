// The keyboard and console services of DOS, and the CON device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bios/keyboard.h"
#include "host/session.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "terminal/console.h"
#include "terminal/screen.h"

namespace dos {

namespace {

// INT 21h/07h and 08h: the character, or 0 and then the scan code of an extended key.
uint8_t next_character(bool check_ctrl_c) {
  auto& s = session();
  if (s.has_pending_scan) {
    s.has_pending_scan = 0;
    return s.pending_scan;
  }
  auto k = detail::take_key(true);
  if (!k) detail::end_of_key_input();
  uint8_t ch = static_cast<uint8_t>(*k);
  if (check_ctrl_c && ch == 3) exit_ctrl_c();
  if (ch == 0) {
    s.pending_scan = static_cast<uint8_t>(*k >> 8);
    s.has_pending_scan = 1;
  }
  return ch;
}

}  // namespace

uint8_t read_key() {
  detail::ConsoleGuard g(detail::console_lock());
  return next_character(true);
}
uint8_t read_key_raw() {
  detail::ConsoleGuard g(detail::console_lock());
  return next_character(false);
}
bool key_available() {
  detail::ConsoleGuard g(detail::console_lock());
  return session().has_pending_scan || detail::key_waiting();
}
bool key_input_ended() {
  return session().input_ended != 0;
}

void write_stdout(std::string_view text) {
  write(stdout_handle, text);
}

namespace detail {

std::recursive_mutex& console_lock() {
  static std::recursive_mutex m;
  return m;
}

void console_write(std::string_view bytes) {
  ConsoleGuard g(console_lock());
  screen().console_write(bytes);
}

int32_t console_read(void* buffer, uint32_t count) {
  ConsoleGuard g(console_lock());
  // DOS reads a line from CON: typed with echo, edited with Backspace, given with the
  // CR LF at its end. What the caller does not take now is given at the next read.
  static std::string rest;
  if (rest.empty()) {
    std::string line;
    for (;;) {
      uint8_t ch = read_key();
      if (ch == 0) {
        read_key();  // extended keys do not edit the line
        continue;
      }
      if (ch == 13) break;
      if (ch == 8) {
        if (!line.empty()) {
          line.pop_back();
          bios::write_tty("\b \b");
        }
        continue;
      }
      if (ch == 27 || line.size() >= 127) continue;
      line += static_cast<char>(ch);
      screen().console_write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    }
    bios::write_tty("\r\n");
    rest = line + "\r\n";
  }
  uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(rest.size()));
  std::memcpy(buffer, rest.data(), n);
  rest.erase(0, n);
  return static_cast<int32_t>(n);
}

bool is_console_fd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return is_console_stat(fd, st);
}

bool is_console_stat(int fd, const struct ::stat& st) {
  // The session's terminal stands for CON, and so does the session's marker file.
  if (S_ISCHR(st.st_mode) && isatty(fd)) return true;
  const auto& s = session();
  return s.console_inode != 0 && st.st_dev == s.console_device && st.st_ino == s.console_inode;
}

int open_console_fd() {
  const std::string& file = session_file();
  if (!file.empty()) {
    int fd = ::open((file + ".con").c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace detail
}  // namespace dos
