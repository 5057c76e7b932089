// Text video memory (B800:0000, or B000:0000 in the monochrome mode 7) as the program
// writes it directly, kept in step with the platform's screen cells: what the program
// stored shows on the terminal within a frame, and what the services drew (teletype,
// scrolling, a child's output) is what the program reads back.
#pragma once

#include <cstdint>

#include "cpu/guest_memory.h"

namespace realmode {

class VideoMemory {
 public:
  explicit VideoMemory(GuestMemory& memory) : m_(memory) {}

  // The program's writes since the last look go to the screen.
  void show();
  // The screen's cells into video memory (after a service drew).
  void take();

 private:
  static constexpr int cells = 80 * 25;
  uint16_t segment() const;
  GuestMemory& m_;
  uint16_t shadow_[cells] = {};
  uint16_t shadow_segment_ = 0;
};

}  // namespace realmode
