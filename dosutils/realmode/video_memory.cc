#include "realmode/video_memory.h"

#include "platform/bios.h"

namespace realmode {

uint16_t VideoMemory::segment() const {
  return bios::video_mode() == 7 ? 0xB000 : 0xB800;
}

void VideoMemory::show() {
  uint16_t seg = segment();
  if (seg != shadow_segment_) {
    take();
    return;
  }
  uint32_t base = linear(seg, 0);
  bool drawing = false;
  for (int i = 0; i < cells; ++i) {
    uint16_t w = m_.word(base + static_cast<uint32_t>(i) * 2);
    if (w == shadow_[i]) continue;
    if (!drawing) {
      bios::begin_screen_update();
      drawing = true;
    }
    bios::poke_screen(seg, static_cast<uint16_t>(i * 2), w);
    shadow_[i] = w;
  }
  if (drawing) bios::end_screen_update();
}

void VideoMemory::take() {
  uint16_t seg = segment();
  uint32_t base = linear(seg, 0);
  for (int i = 0; i < cells; ++i) {
    uint16_t w = bios::peek_screen(seg, static_cast<uint16_t>(i * 2));
    shadow_[i] = w;
    m_.set_word(base + static_cast<uint32_t>(i) * 2, w);
  }
  shadow_segment_ = seg;
}

}  // namespace realmode
