// DOS file times as the directory entry, INT 21h/57h and a zipfile's headers hold them:
// a date word (bits 15-9 the year from 1980, 8-5 the month, 4-0 the day) and a time word
// (bits 15-11 the hour, 10-5 the minute, 4-0 the second halved). Pure functions, no
// host access: the local time zone is the platform's (DateTime in dos_types.h).
#pragma once

#include <cstdint>

namespace dos {

// The fields of a DOS file time, as a person reads them.
struct DosTimeFields {
  int year = 1980;  // 1980..2107
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;  // even once packed
  bool operator==(const DosTimeFields&) const = default;
};

struct PackedDosTime {
  uint16_t date = 0x21;  // 1980-01-01
  uint16_t time = 0;
  bool operator==(const PackedDosTime&) const = default;
};

// The two words of a time. An odd second packs as the even one before it (DOS keeps
// two-second steps); a time before 1980 packs as 1980-01-01 00:00:00 and one after 2107
// as 2107-12-31 23:59:58, the ends of what the words hold. Fields out of their range
// in a year the words hold are cut to their bits, as DOS stores them.
PackedDosTime pack_dos_time(const DosTimeFields& fields);
// The fields of two words, as stored: a month or day of 0, or a month above 12, stays
// as the words say (a damaged entry shows as it is).
DosTimeFields unpack_dos_time(uint16_t date, uint16_t time);

}  // namespace dos
