// Files removed when a signal ends the program: the half-built copies of PKZIP and
// PKUNZIP under their temporary names. The table is read by a signal handler, so it
// is plain fixed memory: a slot is taken by a compare-and-swap, filled, then armed;
// the handler unlinks only armed slots.
//
// Other threads go on while the handler runs, and one of them may be creating such a
// file just then. So a creation counts itself in `creating` from before the file is
// made until it is armed; the handler marks the program as ending, waits (briefly) for
// the creations under way, then unlinks; a creation that finds the program ending
// removes its own file, and none starts any more.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "bios/keyboard.h"
#include "platform/dos.h"

namespace dos {
namespace {

constexpr int slot_count = 256;
enum SlotState : int { free_slot = 0, filling = 1, armed = 2 };

struct Slot {
  std::atomic<int> state{free_slot};
  char host[PATH_MAX];
};
Slot slots[slot_count];
std::atomic<int> creating{0};
std::atomic<bool> ending{false};
// The creation under way on this thread, for a handler that runs on it: that one
// cannot finish while the handler waits.
thread_local volatile sig_atomic_t own_creating = 0;
thread_local char own_path[PATH_MAX];

Result<int> arm(const std::string& host) {
  for (int i = 0; i < slot_count; ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots[i].host, host.c_str(), host.size() + 1);
    slots[i].state.store(armed);
    return i;
  }
  return Error::too_many_open_files;
}

int64_t now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

}  // namespace

Result<int> remove_on_interrupt(std::string_view path) {
  auto host = host_path(path);
  if (!host || host->size() >= PATH_MAX) return Error::path_not_found;
  return arm(*host);
}

namespace detail {
Result<Handle> create_new_exact(std::string_view path, uint8_t attributes);
bool on_image_disk(std::string_view path);
}  // namespace detail

Result<TemporaryFile> create_temporary_file(std::string_view path, uint8_t attributes) {
  auto host = host_path(path);
  if (!host && detail::on_image_disk(path)) {
    // A file inside a disk image has no host name to remove from a signal handler;
    // what a signal leaves of it is its empty entry (its bytes reach the image only
    // once it is closed or renamed).
    auto h = detail::create_new_exact(path, attributes);
    if (!h) return h.error();
    return TemporaryFile{*h, -1};
  }
  if (!host || host->size() >= PATH_MAX) return Error::path_not_found;
  std::memcpy(own_path, host->c_str(), host->size() + 1);
  own_creating = 1;
  creating.fetch_add(1);
  auto done = [] {
    creating.fetch_sub(1);
    own_creating = 0;
  };
  if (ending.load()) {
    done();
    return Error::general_failure;
  }
  auto h = detail::create_new_exact(path, attributes);
  if (!h) {
    done();
    return h.error();
  }
  auto token = arm(*host);
  done();
  if (!token || ending.load()) {
    // No slot, or the program is ending and the handler may have passed it by.
    ::unlink(host->c_str());
    close(*h);
    if (token) keep_on_interrupt(*token);
    return token ? Error::general_failure : token.error();
  }
  return TemporaryFile{*h, *token};
}

void keep_on_interrupt(int token) {
  if (token >= 0 && token < slot_count) slots[token].state.store(free_slot);
}

namespace detail {

void remove_interrupted_files() {
  ending.store(true);
  // A creation under way on another thread is armed within moments; one on this
  // thread cannot go on, and its file (if it was made) goes now.
  int own = own_creating ? 1 : 0;
  if (own) ::unlink(own_path);
  for (int64_t until = now_ns() + 200000000; creating.load() > own && now_ns() < until;) {
  }
  for (Slot& s : slots)
    if (s.state.load() == armed) ::unlink(s.host);
}

}  // namespace detail
}  // namespace dos
