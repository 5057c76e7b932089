// DOS's memory arena in conventional memory: a chain of memory control blocks (MCBs),
// each one paragraph before the block it describes: 'M' (or 'Z' for the last), the
// owner's PSP segment (0 free), the size in paragraphs, and at offset 8 the owner's
// program name. INT 21h/48h, 49h and 4Ah work on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/guest_memory.h"

namespace realmode {

inline constexpr uint16_t memory_top = 0xA000;  // 640 KB

// The DOS error codes of the arena.
enum class ArenaError : uint16_t { none = 0, arena_trashed = 7, no_memory = 8, bad_block = 9 };

struct ArenaResult {
  ArenaError error = ArenaError::none;
  uint16_t segment = 0;  // the block (the paragraph after its MCB)
  uint16_t largest = 0;  // on no_memory: the largest block that could be had
};

class MemoryArena {
 public:
  MemoryArena(GuestMemory& memory, uint16_t first_mcb) : m_(memory), first_(first_mcb) {}

  // One free block from the first MCB up to the top of conventional memory.
  void reset();
  // The same with at most `paragraphs` in the free block: the memory a parent left.
  void limit(uint16_t paragraphs);
  uint16_t first_mcb() const { return first_; }

  // First fit, as DOS's default strategy.
  ArenaResult allocate(uint16_t paragraphs, uint16_t owner);
  // The largest free block (after joining neighbours), in paragraphs.
  uint16_t largest_free();
  ArenaError release(uint16_t segment);
  // Grows into the free blocks that follow or shrinks. On no_memory the block stays
  // as it was and `largest` says the most it could grow to.
  ArenaResult resize(uint16_t segment, uint16_t paragraphs);

  void set_owner(uint16_t segment, uint16_t owner);
  void set_name(uint16_t segment, std::string_view name);  // up to 8 characters
  uint16_t size_of(uint16_t segment) const;                // paragraphs
  // Frees every block the owner holds (a program's end).
  void release_owned_by(uint16_t owner);

 private:
  bool valid(uint16_t mcb) const;
  bool last(uint16_t mcb) const { return m_.byte(mcb, 0) == 'Z'; }
  uint16_t owner(uint16_t mcb) const { return m_.word(mcb, 1); }
  uint16_t size(uint16_t mcb) const { return m_.word(mcb, 3); }
  uint16_t next(uint16_t mcb) const { return static_cast<uint16_t>(mcb + 1 + size(mcb)); }
  void write(uint16_t mcb, bool is_last, uint16_t owner, uint16_t size);
  // Joins the free blocks that follow a free one. False when the chain is damaged.
  bool join_free(uint16_t mcb);
  // The MCB of a block segment, when it is one of the chain.
  bool find(uint16_t segment, uint16_t& mcb) const;

  GuestMemory& m_;
  uint16_t first_;
};

}  // namespace realmode
