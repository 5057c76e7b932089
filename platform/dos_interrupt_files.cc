// Files removed when a signal ends the program: the half-built copies of PKZIP and
// PKUNZIP under their temporary names. The table is read by a signal handler, so it
// is plain fixed memory: a slot is taken by a compare-and-swap, filled, then armed;
// the handler unlinks only armed slots.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "dos.h"
#include "keyboard.h"

namespace dos {
namespace {

constexpr int slot_count = 256;
enum SlotState : int { free_slot = 0, filling = 1, armed = 2 };

struct Slot {
  std::atomic<int> state{free_slot};
  char host[PATH_MAX];
};
Slot slots[slot_count];

}  // namespace

Result<int> remove_on_interrupt(std::string_view path) {
  auto host = host_path(path);
  if (!host || host->size() >= PATH_MAX) return Error::path_not_found;
  for (int i = 0; i < slot_count; ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    std::memcpy(slots[i].host, host->c_str(), host->size() + 1);
    slots[i].state.store(armed);
    return i;
  }
  return Error::too_many_open_files;
}

void keep_on_interrupt(int token) {
  if (token >= 0 && token < slot_count) slots[token].state.store(free_slot);
}

namespace detail {

void remove_interrupted_files() {
  for (Slot& s : slots)
    if (s.state.load() == armed) ::unlink(s.host);
}

}  // namespace detail
}  // namespace dos
