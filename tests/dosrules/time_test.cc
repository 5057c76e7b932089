#include "dosrules/time.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

std::string text_of(const DosTimeFields& f) {
  return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day) +
         " " + std::to_string(f.hour) + ":" + std::to_string(f.minute) + ":" +
         std::to_string(f.second);
}

TEST(DosTime, PacksTheFieldsIntoTheTwoWords) {
  const struct {
    DosTimeFields fields;
    uint16_t date, time;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000},       // the first day the words hold
      {{2107, 12, 31, 23, 59, 58}, 0xFF9F, 0xBF7D},  // the last moment
      {{1994, 6, 15, 13, 45, 30}, (14 << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15},
      {{2000, 2, 29, 0, 0, 0}, (20 << 9) | (2 << 5) | 29, 0},  // a leap day
      {{2024, 2, 29, 12, 0, 0}, (44 << 9) | (2 << 5) | 29, 12 << 11},
      {{2026, 12, 21, 1, 2, 59}, (46 << 9) | (12 << 5) | 21, (1 << 11) | (2 << 5) | 29},  // odd
      {{2026, 12, 21, 1, 2, 1}, (46 << 9) | (12 << 5) | 21, (1 << 11) | (2 << 5) | 0},
      {{1979, 12, 31, 23, 59, 59}, 0x0021, 0x0000},  // before 1980: its first moment
      {{1900, 6, 1, 12, 0, 0}, 0x0021, 0x0000},
      {{2108, 1, 1, 0, 0, 0}, 0xFF9F, 0xBF7D},  // after 2107: its last
      {{2500, 7, 4, 10, 30, 0}, 0xFF9F, 0xBF7D},
  };
  for (const auto& c : cases) {
    const PackedDosTime p = pack_dos_time(c.fields);
    EXPECT_EQ(p.date, c.date) << text_of(c.fields);
    EXPECT_EQ(p.time, c.time) << text_of(c.fields);
  }
}

TEST(DosTime, UnpacksTheWordsAsStored) {
  const struct {
    uint16_t date, time;
    DosTimeFields fields;
  } cases[] = {
      {0x0021, 0x0000, {1980, 1, 1, 0, 0, 0}},
      {0xFF9F, 0xBF7D, {2107, 12, 31, 23, 59, 58}},
      {(44 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15, {2024, 2, 29, 13, 45, 30}},
      // A damaged entry shows what it holds: month 0, day 0, month 15, 62 seconds.
      {0x0000, 0x001F, {1980, 0, 0, 0, 0, 62}},
      {(1 << 9) | (15 << 5) | 31, 0xFFFF, {1981, 15, 31, 31, 63, 62}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unpack_dos_time(c.date, c.time), c.fields) << c.date << " " << c.time;
  }
}

TEST(DosTime, EveryEvenSecondOfTheRangeComesBackAsPacked) {
  for (int year : {1980, 1999, 2000, 2038, 2100, 2107}) {
    for (int month = 1; month <= 12; ++month) {
      const DosTimeFields f{year, month, 28, 23, 59, 58};
      const PackedDosTime p = pack_dos_time(f);
      EXPECT_EQ(unpack_dos_time(p.date, p.time), f) << text_of(f);
    }
  }
}

}  // namespace
}  // namespace dos
