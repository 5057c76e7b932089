#include "dosrules/time.h"

namespace dos {

PackedDosTime pack_dos_time(const DosTimeFields& f) {
  if (f.year < 1980) return PackedDosTime{};
  if (f.year > 2107) return pack_dos_time(DosTimeFields{2107, 12, 31, 23, 59, 58});
  PackedDosTime p;
  p.date = static_cast<uint16_t>(((f.year - 1980) << 9) | ((f.month & 0x0F) << 5) | (f.day & 0x1F));
  p.time = static_cast<uint16_t>(((f.hour & 0x1F) << 11) | ((f.minute & 0x3F) << 5) |
                                 ((f.second / 2) & 0x1F));
  return p;
}

DosTimeFields unpack_dos_time(uint16_t date, uint16_t time) {
  DosTimeFields f;
  f.year = 1980 + (date >> 9);
  f.month = (date >> 5) & 0x0F;
  f.day = date & 0x1F;
  f.hour = time >> 11;
  f.minute = (time >> 5) & 0x3F;
  f.second = (time & 0x1F) * 2;
  return f;
}

}  // namespace dos
