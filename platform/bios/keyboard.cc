#include "bios/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "bios/key_decoder.h"
#include "host/launcher.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "terminal/console.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace dos::detail {

namespace {

// A terminal sends the bytes of one key together; a lone ESC is the Esc key when
// nothing follows within this time.
constexpr int escape_wait_ms = 50;

std::string_view pending() {
  auto& s = session();
  return {reinterpret_cast<const char*>(s.pending_keys), s.pending_count};
}

void drop(size_t n) {
  auto& s = session();
  if (n > s.pending_count) n = s.pending_count;
  std::memmove(s.pending_keys, s.pending_keys + n, s.pending_count - n);
  s.pending_count = static_cast<uint8_t>(s.pending_count - n);
}

// Set by the break handler when the program asked for the break word: the key wait
// that is under way (or the next) gives 0000h.
volatile sig_atomic_t break_word_pending = 0;

// Set when the terminal's window changed its size while this program is the one that
// draws (not while a child runs).
volatile sig_atomic_t window_resized = 0;

enum class Fill { got, none, ended };

// Reads one byte of input into the look-ahead. wait_ms < 0 waits as long as it takes.
Fill fill(int wait_ms) {
  auto& s = session();
  if (s.input_ended) return Fill::ended;
  if (s.pending_count >= sizeof s.pending_keys) return Fill::none;
  if (wait_ms >= 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r == 0) return Fill::none;
    if (r < 0) return errno == EINTR ? Fill::none : Fill::ended;
  } else if (keyboard_is_terminal()) {
    // A wait as long as it takes: a resized window is drawn again meanwhile.
    for (;;) {
      if (break_word_pending) return Fill::none;  // came before the wait began
      if (window_resized) {
        window_resized = 0;
        screen().redraw();
      }
      // The title follows a disk changed from the host while the PC waits.
      pollfd p{STDIN_FILENO, POLLIN, 0};
      int r = poll(&p, 1, session().screen_started ? 500 : -1);
      if (r > 0) break;
      if (r == 0) {
        show_disks_in_title();
        continue;
      }
      if (errno != EINTR) break;
      if (break_word_pending) return Fill::none;
    }
  }
  unsigned char byte;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) {
      if (wait_ms >= 0 || break_word_pending) return Fill::none;
      continue;
    }
    s.input_ended = 1;
    return Fill::ended;
  }
  s.pending_keys[s.pending_count++] = byte;
  return Fill::got;
}

// Decodes the key at the head of the look-ahead, reading more as needed. Hotkeys are
// carried out and dropped. nullopt when no whole key is there (without waiting) or the
// input has ended.
std::optional<DecodedKey> head_key(bool wait) {
  for (;;) {
    if (break_word_pending) {
      break_word_pending = 0;
      return DecodedKey{DecodedKey::Kind::key, 0x0000, 0};
    }
    auto& s = session();
    if (s.pending_count == 0) {
      Fill f = fill(wait ? -1 : 0);
      if (f == Fill::none && break_word_pending) continue;
      if (f != Fill::got) return std::nullopt;
      continue;
    }
    DecodedKey k = decode_key(pending(), !s.input_ended, keyboard_is_terminal());
    if (k.kind == DecodedKey::Kind::incomplete) {
      // The rest of a sequence: a terminal sends it at once, a script has it already.
      Fill f = fill(keyboard_is_terminal() ? escape_wait_ms : -1);
      if (f == Fill::got) continue;
      k = decode_key(pending(), false, keyboard_is_terminal());
      if (k.kind == DecodedKey::Kind::incomplete) return std::nullopt;
    }
    switch (k.kind) {
      case DecodedKey::Kind::next_disk_a:
      case DecodedKey::Kind::next_disk_b:
        drop(k.length);
        insert_next_disk(k.kind == DecodedKey::Kind::next_disk_a ? drive_a : drive_b);
        show_disks_in_title();
        continue;
      case DecodedKey::Kind::ignored:
        drop(k.length);
        continue;
      case DecodedKey::Kind::break_key:
        drop(k.length);
        raise(SIGINT);  // the INT 1Bh handler, or the end as on Ctrl-C
        continue;
      default:
        return k;
    }
  }
}

bios::BreakHandler break_handler = nullptr;
volatile sig_atomic_t break_word_wanted = 0;
volatile sig_atomic_t break_held = 0;

void (*signal_cleanup)() = nullptr;

void give_back_and_reraise(int sig) {
  write_out_gathered_now();
  restore_keyboard_mode();
  remove_interrupted_files();
  if (signal_cleanup) signal_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_break(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  if (break_held) {
    // A child runs and takes the break. A terminal's interrupt reached the whole
    // process group already; one sent to this process alone (kill -INT) goes on to
    // the child, so it reaches the program that runs innermost.
    if (info && info->si_code <= 0) signal_running_child(sig);
    errno = saved_errno;
    return;
  }
  if (break_handler) {
    break_handler();
    if (break_word_wanted) break_word_pending = 1;
    errno = saved_errno;
    return;
  }
  // No INT 1Bh handler: the program ends as on Ctrl-C. The parent sees the signal and
  // takes it as termination type 1.
  give_back_and_reraise(sig);
}

// A way out through a signal: the program that runs below this one ends first (and
// its own below it), then the terminal is given back, then this process ends by the
// same signal.
void on_resize(int) {
  if (!break_held) window_resized = 1;
}

void on_fatal(int sig) {
  bool ending = sig == SIGTERM || sig == SIGHUP;
  end_running_child(ending ? sig : SIGTERM);
  give_back_and_reraise(sig);
}

}  // namespace

std::optional<uint16_t> take_key(bool wait) {
  enter_keyboard_mode();
  // The user sees the whole screen before being asked for a key, and a title that
  // tells the disks in the drives now (a copy may have added a disk to a set, the
  // host command may have changed one).
  if (wait) {
    if (session().screen_started) show_disks_in_title();
    if (window_resized) {
      window_resized = 0;
      screen().redraw();
    }
    screen().frame();
  }
  auto k = head_key(wait);
  if (!k) return std::nullopt;
  drop(k->length);
  return k->code;
}

// Ctrl-Break acts when it is typed, as the keyboard's interrupt sees every key: one
// behind keys the program has not read yet is taken out of the look-ahead and carried
// out now. (A disk hotkey keeps its place: it changes the disk between the keys
// around it.)
void act_on_breaks_behind() {
  auto& s = session();
  while (fill(0) == Fill::got) {
  }
  size_t at = 0;
  while (at < s.pending_count) {
    std::string_view rest = pending().substr(at);
    DecodedKey k = decode_key(rest, !s.input_ended, keyboard_is_terminal());
    if (k.kind == DecodedKey::Kind::incomplete || k.length == 0) return;
    if (k.kind != DecodedKey::Kind::break_key) {
      at += k.length;
      continue;
    }
    std::memmove(s.pending_keys + at, s.pending_keys + at + k.length,
                 s.pending_count - at - k.length);
    s.pending_count = static_cast<uint8_t>(s.pending_count - k.length);
    raise(SIGINT);  // the INT 1Bh handler, or the end as on Ctrl-C
  }
}

bool key_waiting() {
  enter_keyboard_mode();
  // A program that polls for a key while it draws still shows what it drew.
  screen().frame_if_due();
  const bool waiting = head_key(false).has_value();
  if (waiting) act_on_breaks_behind();
  return waiting;
}

void end_of_key_input() {
  if (session().cursor_column != 0) bios::write_tty("\r\n");
  bios::write_tty("End of key input: the program ends as after Ctrl-C\r\n");
  exit_ctrl_c();
}

void show_disks_in_title() {
  screen().set_title("hvdos  " + disk_label(drive_a) + "  " + disk_label(drive_b));
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_sigaction = on_break;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sa = {};
  sa.sa_handler = on_resize;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  sa = {};
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaddset(&sa.sa_mask, sig);
  sa.sa_handler = on_fatal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(sig, &sa, nullptr);
}

void hold_break(bool hold) {
  break_held = hold;
}

void set_signal_cleanup(void (*cleanup)()) {
  signal_cleanup = cleanup;
}

}  // namespace dos::detail

namespace bios {

uint16_t read_key() {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  auto k = dos::detail::take_key(true);
  if (!k) dos::detail::end_of_key_input();
  return *k;
}

bool key_ready() {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  return dos::detail::key_waiting();
}

void set_break_handler(BreakHandler handler) {
  dos::detail::break_handler = handler;
}

void set_break_key(bool on) {
  dos::detail::break_word_wanted = on;
  if (!on) dos::detail::break_word_pending = 0;
}

}  // namespace bios
