#include "command/dir_format.h"

#include <cstdio>

namespace shell {

namespace {

std::string pad_right(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string pad_left(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string date_time(const dos::DateTime& t) {
  int hour = t.hour % 12;
  if (hour == 0) hour = 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u  %2d:%02u%c", static_cast<unsigned>(t.month),
                static_cast<unsigned>(t.day), static_cast<unsigned>(t.year % 100), hour,
                static_cast<unsigned>(t.minute), t.hour < 12 ? 'a' : 'p');
  return buf;
}

}  // namespace

std::string group_thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string dir_entry_line(const std::string& name, bool directory, uint64_t size,
                           const dos::DateTime& time) {
  std::string base = name, ext;
  auto dot = name.find('.');
  if (dot != std::string::npos && name != "." && name != "..") {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  std::string line = pad_right(base, 8) + " " + pad_right(ext, 3);
  line += directory ? pad_right(" <DIR>", 14) : pad_left(group_thousands(size), 14);
  return line + " " + date_time(time);
}

std::string dir_wide_cell(const std::string& name, bool directory) {
  return pad_right(directory ? "[" + name + "]" : name, 16);
}

std::string dir_totals_line(uint64_t files, uint64_t bytes) {
  return pad_left(std::to_string(files), 9) + " file(s)" + pad_left(group_thousands(bytes), 15) +
         " bytes";
}

std::string dir_free_line(uint64_t free_bytes) {
  return pad_left(group_thousands(free_bytes), 32) + " bytes free";
}

}  // namespace shell
