/*
 * Maps the program's handle numbers to platform handles through a vector of optional slots, where
 * an empty slot is a free number. New handles go through `add`, which picks the lowest free slot,
 * and `place`, which stores them. Slots 0 to 2 differ throughout: each is tied to the platform
 * handle of the same number, so filling one redirects that handle.
 */
#include "realmode/handle_table.h"

namespace realmode {

void HandleTable::open_standard() {
  for (uint16_t h = 0; h < 3; ++h) {
    OpenHandle s;
    s.platform = h;
    s.kind = dos::is_console(h) ? HandleKind::console : HandleKind::file;
    slots_[h] = s;
  }
  for (uint16_t h = 3; h < 5; ++h) {
    auto nul = dos::open("NUL", dos::Access::read_write);
    // Without NUL the slot stays empty, and a later `add` can give the number out.
    if (!nul) continue;
    OpenHandle d;
    d.platform = *nul;
    d.kind = HandleKind::device;
    slots_[h] = d;
  }
}

std::optional<OpenHandle> HandleTable::get(uint16_t h) const {
  if (h >= slots_.size() || !slots_[h]) return std::nullopt;
  return slots_[h];
}

// The pointer goes into the vector: growth in `set_size` may move the slots, so don't keep it
// across that call.
OpenHandle* HandleTable::find(uint16_t h) {
  if (h >= slots_.size() || !slots_[h]) return nullptr;
  return &*slots_[h];
}

dos::Result<uint16_t> HandleTable::place(OpenHandle handle, uint16_t slot) {
  // A handle already equal to its slot skips this, since closing it would close the standard
  // handle itself.
  if (slot <= 2 && handle.platform != slot) {
    // A standard number is the platform's standard handle: what it now stands for is
    // what a child inherits.
    if (auto e = dos::force_duplicate(handle.platform, slot); e != dos::Error::none) return e;
    dos::close(handle.platform);
    handle.platform = slot;
  }
  slots_[slot] = handle;
  return slot;
}

dos::Result<uint16_t> HandleTable::add(OpenHandle handle) {
  for (uint16_t h = 0; h < slots_.size(); ++h)
    if (!slots_[h]) return place(handle, h);
  // With the table full the handle is closed here, so the caller must not close it again.
  dos::close(handle.platform);
  return dos::Error::too_many_open_files;
}

dos::Error HandleTable::close(uint16_t h) {
  if (h >= slots_.size() || !slots_[h]) return dos::Error::invalid_handle;
  // The standard handles stay open underneath (the platform and the parent use them);
  // the number is free for the program's next open.
  if (h > 2) dos::close(slots_[h]->platform);
  slots_[h].reset();
  return dos::Error::none;
}

dos::Result<uint16_t> HandleTable::duplicate(uint16_t h) {
  auto from = get(h);
  if (!from) return dos::Error::invalid_handle;
  auto copy = dos::duplicate(from->platform);
  if (!copy) return copy.error();
  OpenHandle d = *from;
  d.platform = *copy;
  return add(d);
}

dos::Error HandleTable::force_duplicate(uint16_t from, uint16_t to) {
  auto source = get(from);
  if (!source || to >= slots_.size()) return dos::Error::invalid_handle;
  // Must come before the close below, which would otherwise free the source's own number.
  if (from == to) return dos::Error::none;
  if (slots_[to]) close(to);
  OpenHandle d = *source;
  if (to <= 2) {
    if (auto e = dos::force_duplicate(source->platform, to); e != dos::Error::none) return e;
    d.platform = to;
    slots_[to] = d;
    return dos::Error::none;
  }
  auto copy = dos::duplicate(source->platform);
  if (!copy) return copy.error();
  d.platform = *copy;
  slots_[to] = d;
  return dos::Error::none;
}

uint16_t HandleTable::device_information(uint16_t h) {
  OpenHandle* o = find(h);
  if (!o) return 0;
  // Redirection can change what a standard number stands for, so its kind is worked out afresh on
  // each call.
  if (h <= 2)
    o->kind = dos::is_console(o->platform)    ? HandleKind::console
              : o->kind == HandleKind::device ? HandleKind::device
                                              : HandleKind::file;
  switch (o->kind) {
    case HandleKind::console:
      return 0x80D3;  // a device: console input and output, special
    case HandleKind::device:
      return 0x8084;  // NUL
    case HandleKind::file:
      break;
  }
  // Bit 6 means not yet written: a file on C: (drive 2) gives 0x42, and 0x02 once written.
  return static_cast<uint16_t>((o->drive & 0x3F) | (o->written ? 0 : 0x40));
}

void HandleTable::set_size(uint16_t count) {
  if (count > limit) count = limit;
  // The table never shrinks, so open numbers stay valid: asking for 10 leaves 20, and 300 gives
  // 255.
  if (count > slots_.size()) slots_.resize(count);
}

}  // namespace realmode
