#include "dosrules/paths.h"

namespace dos {

namespace {

bool ends_directory(char c) {
  return c == '\\' || c == '/' || c == ':';
}

size_t file_start(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !ends_directory(path[i - 1])) --i;
  return i;
}

}  // namespace

std::string directory_part(std::string_view path) {
  return std::string(path.substr(0, file_start(path)));
}

std::string file_part(std::string_view path) {
  return std::string(path.substr(file_start(path)));
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.empty() && !ends_directory(out.back())) out += '\\';
  out += name;
  return out;
}

}  // namespace dos
