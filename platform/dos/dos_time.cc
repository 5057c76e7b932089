// The clock and calendar, and DOS's packed file times.

#include <algorithm>
#include <ctime>
#include <mutex>

#include "dosrules/time.h"
#include "platform/dos.h"

namespace dos {

// ---------------------------------------------------------------- time

TimeOfDay time_of_day() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return t;
}

Date date() {
  time_t now = ::time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  Date d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.weekday = static_cast<uint8_t>(tm.tm_wday);
  return d;
}

// ---------------------------------------------------------------- texts and times

// The packing is the DOS rule's (dosrules/time.h).
static DosTimeFields fields_of(const DateTime& t) {
  return DosTimeFields{t.year, t.month, t.day, t.hour, t.minute, t.second};
}
uint16_t DateTime::dos_date() const {
  return pack_dos_time(fields_of(*this)).date;
}
uint16_t DateTime::dos_time() const {
  return pack_dos_time(fields_of(*this)).time;
}
DateTime DateTime::from_utc_ns(int64_t utc_ns) {
  int64_t sec = utc_ns / 1000000000 - (utc_ns % 1000000000 < 0 ? 1 : 0);
  time_t t = static_cast<time_t>(sec);
  struct tm tm;
  DateTime d;
  if (localtime_r(&t, &tm) == nullptr) return d;
  int year = tm.tm_year + 1900;
  if (year < 1980) return d;
  if (year > 2107) return DateTime{2107, 12, 31, 23, 59, 58};
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(std::min(tm.tm_sec, 59) / 2 * 2);
  return d;
}

int64_t DateTime::to_utc_ns() const {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second / 2 * 2;
  tm.tm_isdst = -1;
  time_t when;
  {
    // glibc's mktime reloads the time zone name on every call, under a lock of its own
    // that a thread checker cannot see; one at a time here keeps such runs clean.
    static std::mutex mktime_lock;
    std::lock_guard<std::mutex> g(mktime_lock);
    when = mktime(&tm);
  }
  return int64_t{when} * 1000000000;
}

DateTime DateTime::from_dos(uint16_t date, uint16_t time) {
  const DosTimeFields f = unpack_dos_time(date, time);
  return DateTime{static_cast<uint16_t>(f.year),  static_cast<uint8_t>(f.month),
                  static_cast<uint8_t>(f.day),    static_cast<uint8_t>(f.hour),
                  static_cast<uint8_t>(f.minute), static_cast<uint8_t>(f.second)};
}

}  // namespace dos
