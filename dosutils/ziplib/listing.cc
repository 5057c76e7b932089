#include "listing.h"

#include <algorithm>
#include <cstdio>

#include "entry_name.h"

namespace ziplib {

int compression_ratio(uint64_t size, uint64_t compressed_size) {
  if (size == 0 || compressed_size >= size) return 0;
  return static_cast<int>((size - compressed_size) * 100 / size);
}

namespace {

std::string method_name(const EntryInfo& e) {
  if (e.method == method_stored) return "Stored";
  if (e.method == method_deflated) return (e.flags & 0x6) == flag_maximum ? "DeflatX" : "DeflatN";
  return "Unknown";
}

std::string attribute_text(uint8_t a) {
  std::string s = "----";
  if (a & 0x10) s[0] = 'd';
  if (a & 0x01) s[1] = 'r';
  if (a & 0x02) s[2] = 'h';
  if (a & 0x04) s[3] = 's';
  return s + ((a & 0x20) ? "a" : "-");
}

std::string extension(const std::string& name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return upper(name.substr(dot + 1));
}

}  // namespace

std::string listing_text(const std::string& zip_path, const std::vector<EntryInfo>& entries,
                         const ViewOptions& view) {
  std::vector<const EntryInfo*> order;
  for (const EntryInfo& e : entries) order.push_back(&e);
  auto key_less = [&](const EntryInfo* a, const EntryInfo* b) {
    switch (view.sort) {
      case 'n':
        return upper(a->name) < upper(b->name);
      case 'e':
        return extension(a->name) < extension(b->name);
      case 'd':
        return (uint32_t{a->dos_date} << 16 | a->dos_time) <
               (uint32_t{b->dos_date} << 16 | b->dos_time);
      case 's':
        return a->size < b->size;
      case 'p':
        return compression_ratio(a->size, a->compressed_size) <
               compression_ratio(b->size, b->compressed_size);
      default:
        return false;
    }
  };
  std::stable_sort(order.begin(), order.end(), key_less);
  if (view.reverse) std::reverse(order.begin(), order.end());

  std::string out = "Listing of " + zip_path + "\r\n\r\n";
  char line[512];
  if (view.brief) {
    out += "  Length    Size  Ratio    Date    Time   Name\r\n";
    out += "--------  ------  -----  --------  -----  ----\r\n";
  } else {
    out += "  Length  Method      Size  Ratio    Date    Time    CRC-32  Attr   Name\r\n";
    out += "--------  -------  -------  -----  --------  -----  --------  -----  ----\r\n";
  }
  uint64_t total_size = 0, total_compressed = 0;
  for (const EntryInfo* e : order) {
    int day = e->dos_date & 31, month = (e->dos_date >> 5) & 15;
    int year = ((e->dos_date >> 9) + 80) % 100;
    int hour = e->dos_time >> 11, minute = (e->dos_time >> 5) & 63;
    int ratio = compression_ratio(e->size, e->compressed_size);
    if (view.brief)
      std::snprintf(line, sizeof line, "%8llu  %6llu  %4d%%  %02d-%02d-%02d  %02d:%02d  ",
                    static_cast<unsigned long long>(e->size),
                    static_cast<unsigned long long>(e->compressed_size), ratio, month, day, year,
                    hour, minute);
    else
      std::snprintf(line, sizeof line,
                    "%8llu  %-7s  %7llu  %4d%%  %02d-%02d-%02d  %02d:%02d  %08x  %s  ",
                    static_cast<unsigned long long>(e->size), method_name(*e).c_str(),
                    static_cast<unsigned long long>(e->compressed_size), ratio, month, day, year,
                    hour, minute, e->crc, attribute_text(e->attributes).c_str());
    out += line + e->name + "\r\n";
    total_size += e->size;
    total_compressed += e->compressed_size;
  }
  int ratio = compression_ratio(total_size, total_compressed);
  if (view.brief) {
    out += "--------  ------  -----                   ----\r\n";
    std::snprintf(line, sizeof line, "%8llu  %6llu  %4d%%                   %zu\r\n",
                  static_cast<unsigned long long>(total_size),
                  static_cast<unsigned long long>(total_compressed), ratio, entries.size());
  } else {
    out += "--------           -------  -----                                    ----\r\n";
    std::snprintf(line, sizeof line,
                  "%8llu           %7llu  %4d%%                                    %zu\r\n",
                  static_cast<unsigned long long>(total_size),
                  static_cast<unsigned long long>(total_compressed), ratio, entries.size());
  }
  out += line;
  return out;
}

}  // namespace ziplib
