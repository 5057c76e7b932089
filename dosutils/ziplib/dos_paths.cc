#include "dos_paths.h"

#include <cstdio>

#include "dos_file.h"

namespace ziplib {

std::string directory_of(const std::string& full) {
  size_t slash = full.find_last_of("\\:");
  return slash == std::string::npos ? "" : full.substr(0, slash + 1);
}

std::string file_name_of(const std::string& full) {
  size_t slash = full.find_last_of("\\:");
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  if (last == '\\' || last == ':') return dir + name;
  return dir + "\\" + name;
}

std::string message_of(dos::Error e) { return dos::error_text(e); }

std::optional<std::string> create_temporary(const std::string& dir, const std::string& prefix) {
  for (int i = 1; i < 100000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%05d.$$$", prefix.c_str(), i % 100000);
    std::string path = join_path(dir, name);
    auto h = dos::create_new(path);
    if (h) {
      dos::close(*h);
      return path;
    }
    if (h.error() != dos::Error::file_exists && h.error() != dos::Error::access_denied)
      return std::nullopt;
  }
  return std::nullopt;
}

uint16_t zip_date(const dos::DateTime& t) { return t.dos_date(); }
uint16_t zip_time(const dos::DateTime& t) { return t.dos_time(); }

}  // namespace ziplib
