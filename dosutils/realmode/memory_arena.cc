#include "realmode/memory_arena.h"

namespace realmode {

bool MemoryArena::valid(uint16_t mcb) const {
  uint8_t t = m_.byte(mcb, 0);
  return (t == 'M' || t == 'Z') && mcb >= first_ && mcb < memory_top;
}

void MemoryArena::write(uint16_t mcb, bool is_last, uint16_t owner, uint16_t size) {
  m_.set_byte(mcb, 0, is_last ? 'Z' : 'M');
  m_.set_word(mcb, 1, owner);
  m_.set_word(mcb, 3, size);
  for (uint16_t i = 5; i < 8; ++i) m_.set_byte(mcb, i, 0);
}

void MemoryArena::reset() {
  write(first_, true, 0, static_cast<uint16_t>(memory_top - first_ - 1));
  for (uint16_t i = 8; i < 16; ++i) m_.set_byte(first_, i, 0);
}

void MemoryArena::limit(uint16_t paragraphs) {
  reset();
  if (paragraphs < size(first_)) write(first_, true, 0, paragraphs);
}

bool MemoryArena::join_free(uint16_t mcb) {
  while (!last(mcb)) {
    uint16_t n = next(mcb);
    if (!valid(n)) return false;
    if (owner(n) != 0) break;
    bool n_last = last(n);
    write(mcb, n_last, 0, static_cast<uint16_t>(size(mcb) + 1 + size(n)));
  }
  return true;
}

bool MemoryArena::find(uint16_t segment, uint16_t& mcb) const {
  for (uint16_t m = first_;; m = next(m)) {
    if (!valid(m)) return false;
    if (static_cast<uint16_t>(m + 1) == segment) {
      mcb = m;
      return true;
    }
    if (last(m)) return false;
  }
}

ArenaResult MemoryArena::allocate(uint16_t paragraphs, uint16_t owner_psp) {
  ArenaResult r;
  uint16_t best = 0;
  for (uint16_t m = first_;; m = next(m)) {
    if (!valid(m)) return {ArenaError::arena_trashed, 0, 0};
    if (owner(m) == 0) {
      if (!join_free(m)) return {ArenaError::arena_trashed, 0, 0};
      if (size(m) >= paragraphs) {
        bool was_last = last(m);
        uint16_t rest = static_cast<uint16_t>(size(m) - paragraphs);
        if (rest > 0) {
          write(m, false, owner_psp, paragraphs);
          write(next(m), was_last, 0, static_cast<uint16_t>(rest - 1));
        } else {
          write(m, was_last, owner_psp, paragraphs);
        }
        r.segment = static_cast<uint16_t>(m + 1);
        return r;
      }
      if (size(m) > best) best = size(m);
    }
    if (last(m)) break;
  }
  return {ArenaError::no_memory, 0, best};
}

uint16_t MemoryArena::largest_free() {
  uint16_t best = 0;
  for (uint16_t m = first_;; m = next(m)) {
    if (!valid(m)) return best;
    if (owner(m) == 0) {
      if (!join_free(m)) return best;
      if (size(m) > best) best = size(m);
    }
    if (last(m)) return best;
  }
}

ArenaError MemoryArena::release(uint16_t segment) {
  uint16_t m;
  if (!find(segment, m)) return ArenaError::bad_block;
  m_.set_word(m, 1, 0);
  return ArenaError::none;
}

ArenaResult MemoryArena::resize(uint16_t segment, uint16_t paragraphs) {
  uint16_t m;
  if (!find(segment, m)) return {ArenaError::bad_block, 0, 0};
  uint16_t who = owner(m);
  bool was_last = last(m);
  // What the block could reach: itself and the free blocks right after it.
  uint32_t room = size(m);
  if (!was_last) {
    uint16_t n = next(m);
    if (valid(n) && owner(n) == 0) {
      if (!join_free(n)) return {ArenaError::arena_trashed, 0, 0};
      room += 1u + size(n);
      was_last = last(n);
    }
  }
  if (paragraphs > room) return {ArenaError::no_memory, 0, static_cast<uint16_t>(room)};
  uint32_t rest = room - paragraphs;
  if (rest > 0) {
    write(m, false, who, paragraphs);
    write(next(m), was_last, 0, static_cast<uint16_t>(rest - 1));
  } else {
    write(m, was_last, who, paragraphs);
  }
  return {ArenaError::none, segment, 0};
}

void MemoryArena::set_owner(uint16_t segment, uint16_t who) {
  uint16_t m;
  if (find(segment, m)) m_.set_word(m, 1, who);
}

void MemoryArena::set_name(uint16_t segment, std::string_view name) {
  uint16_t m;
  if (!find(segment, m)) return;
  for (uint16_t i = 0; i < 8; ++i)
    m_.set_byte(m, static_cast<uint16_t>(8 + i),
                i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

uint16_t MemoryArena::size_of(uint16_t segment) const {
  uint16_t m;
  return find(segment, m) ? size(m) : 0;
}

void MemoryArena::release_owned_by(uint16_t who) {
  for (uint16_t m = first_;; m = next(m)) {
    if (!valid(m)) return;
    if (owner(m) == who) m_.set_word(m, 1, 0);
    if (last(m)) return;
  }
}

}  // namespace realmode
