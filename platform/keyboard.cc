#include "keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "bios.h"
#include "dos.h"
#include "key_decoder.h"
#include "machine.h"
#include "screen.h"
#include "session.h"
#include "terminal.h"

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
  }
  unsigned char byte;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) {
      if (wait_ms >= 0) return Fill::none;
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
    auto& s = session();
    if (s.pending_count == 0) {
      Fill f = fill(wait ? -1 : 0);
      if (f != Fill::got) return std::nullopt;
      continue;
    }
    DecodedKey k = decode_key(pending(), !s.input_ended);
    if (k.kind == DecodedKey::Kind::incomplete) {
      // The rest of a sequence: a terminal sends it at once, a script has it already.
      Fill f = fill(keyboard_is_terminal() ? escape_wait_ms : -1);
      if (f == Fill::got) continue;
      k = decode_key(pending(), false);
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

volatile sig_atomic_t break_pending = 0;
bios::BreakHandler break_handler = nullptr;
volatile sig_atomic_t break_held = 0;

void (*signal_cleanup)() = nullptr;

void give_back_and_reraise(int sig) {
  restore_keyboard_mode();
  remove_interrupted_files();
  if (signal_cleanup) signal_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_break(int sig) {
  if (break_held) return;
  if (break_handler) {
    break_handler();
    return;
  }
  // No INT 1Bh handler: the program ends as on Ctrl-C. The parent sees the signal and
  // takes it as termination type 1.
  give_back_and_reraise(sig);
}

void on_fatal(int sig) { give_back_and_reraise(sig); }

}  // namespace

std::optional<uint16_t> take_key(bool wait) {
  enter_keyboard_mode();
  auto k = head_key(wait);
  if (!k) return std::nullopt;
  drop(k->length);
  return k->code;
}

bool key_waiting() {
  enter_keyboard_mode();
  return head_key(false).has_value();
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
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_fatal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(sig, &sa, nullptr);
}

void hold_break(bool hold) { break_held = hold; }

void set_signal_cleanup(void (*cleanup)()) { signal_cleanup = cleanup; }

}  // namespace dos::detail

namespace bios {

uint16_t read_key() {
  auto k = dos::detail::take_key(true);
  if (!k) dos::detail::end_of_key_input();
  return *k;
}

bool key_ready() { return dos::detail::key_waiting(); }

void set_break_handler(BreakHandler handler) { dos::detail::break_handler = handler; }

}  // namespace bios
