#include "ziplib/listing.h"

#include <algorithm>
#include <cstdio>

#include "dosrules/names.h"
#include "ziplib/entry_name.h"

namespace ziplib {

int compression_ratio(uint64_t size, uint64_t compressed_size) {
  if (size == 0) return 0;
  if (compressed_size <= size) return static_cast<int>((size - compressed_size) * 100 / size);
  // Grown (a stored header of a few bytes, or another tool that kept what deflate made
  // bigger): how much bigger, below zero.
  const unsigned __int128 grown =
      static_cast<unsigned __int128>(compressed_size - size) * 100 / size;
  return -static_cast<int>(std::min<unsigned __int128>(grown, 1000000));
}

std::string method_name(uint16_t method, uint16_t flags) {
  switch (method) {
    case method_stored:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce" + std::to_string(method - 1);
    case 6:
      return "Implode";
    case method_deflated:
      switch (flags & flag_super_fast) {
        case flag_maximum:
          return "DeflatX";
        case flag_fast:
          return "DeflatF";
        case flag_super_fast:
          return "DeflatS";
        default:
          return "DeflatN";
      }
    case 9:
      return "DeflatE";  // Deflate64, "enhanced deflating"
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    case 98:
      return "PPMd";
    case 99:
      return "AES";  // WinZip's encryption; the method is inside
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "Unk:%03u", unsigned{method});
      return text;
    }
  }
}

namespace {

std::string bytes_text(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

std::vector<std::string> outside_bytes_notes(const ZipReader& reader, const std::string& zip_path,
                                             const std::string& leading_then,
                                             const std::string& trailing_then) {
  std::vector<std::string> lines;
  const std::string read_anyway = "the zipfile is read all the same";
  if (reader.leading_bytes() > 0)
    lines.push_back("warning: " + zip_path + " has " + bytes_text(reader.leading_bytes()) +
                    " before its first entry (a self-extractor's program, say); " +
                    (leading_then.empty() ? read_anyway : leading_then));
  if (reader.trailing_bytes() > 0)
    lines.push_back("warning: " + zip_path + " has " + bytes_text(reader.trailing_bytes()) +
                    " after its end record (a transfer's padding, say); " +
                    (trailing_then.empty() ? read_anyway : trailing_then));
  return lines;
}

namespace {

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
  return dos::dos_upper(name.substr(dot + 1));
}

}  // namespace

std::string listing_text(const std::string& zip_path, const std::vector<EntryInfo>& entries,
                         const ViewOptions& view) {
  std::vector<const EntryInfo*> order;
  for (const EntryInfo& e : entries) order.push_back(&e);
  auto key_less = [&](const EntryInfo* a, const EntryInfo* b) {
    switch (view.sort) {
      case 'n':
        return dos::dos_upper(a->name) < dos::dos_upper(b->name);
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
    const dos::DateTime t = dos::DateTime::from_dos(e->dos_date, e->dos_time);
    const int day = t.day, month = t.month, year = t.year % 100, hour = t.hour, minute = t.minute;
    int ratio = compression_ratio(e->size, e->compressed_size);
    if (view.brief)
      std::snprintf(line, sizeof line, "%8llu  %6llu  %4d%%  %02d-%02d-%02d  %02d:%02d  ",
                    static_cast<unsigned long long>(e->size),
                    static_cast<unsigned long long>(e->compressed_size), ratio, month, day, year,
                    hour, minute);
    else
      std::snprintf(
          line, sizeof line, "%8llu  %-7s  %7llu  %4d%%  %02d-%02d-%02d  %02d:%02d  %08x  %s  ",
          static_cast<unsigned long long>(e->size), method_name(e->method, e->flags).c_str(),
          static_cast<unsigned long long>(e->compressed_size), ratio, month, day, year, hour,
          minute, e->crc, attribute_text(e->attributes).c_str());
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
