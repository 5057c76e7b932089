#include "ziplib/change_rule.h"

namespace ziplib {
namespace {

int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

// -1: the file is older, 0: equal, 1: the file is newer, at the entry's precision.
int compare_times(const EntryInfo& e, const FileFacts& f) {
  int64_t file = 0, entry = 0;
  switch (e.precision) {
    case TimePrecision::exact:
      file = floor_div(f.utc_ns, 100);
      entry = floor_div(e.utc_ns, 100);
      break;
    case TimePrecision::seconds:
      file = floor_div(f.utc_ns, 1000000000);
      entry = floor_div(e.utc_ns, 1000000000);
      break;
    case TimePrecision::dos:
      file = int64_t{f.dos_date} << 16 | f.dos_time;
      entry = int64_t{e.dos_date} << 16 | e.dos_time;
      break;
  }
  return file < entry ? -1 : file > entry ? 1 : 0;
}

}  // namespace

Newer which_is_newer(const EntryInfo& entry, const FileFacts& file,
                     const std::function<std::optional<uint32_t>()>& file_crc) {
  int order = compare_times(entry, file);
  if (order > 0) return Newer::file;
  if (order < 0) return Newer::entry;
  if (file.size != entry.size) return Newer::file;
  if (entry.precision == TimePrecision::exact) return Newer::neither;
  auto crc = file_crc();
  if (!crc || *crc != entry.crc) return Newer::file;
  return Newer::neither;
}

}  // namespace ziplib
