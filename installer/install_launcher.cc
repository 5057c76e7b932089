#include "installer/install_launcher.h"

#include "dosrules/paths.h"

namespace install {

namespace {
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

std::string first_argument(std::string_view tail) {
  size_t start = 0;
  while (start < tail.size() && is_blank(tail[start])) ++start;
  size_t end = start;
  if (end < tail.size() && tail[end] == '"') {
    end = tail.find('"', end + 1);
    end = end == std::string_view::npos ? tail.size() : end + 1;
  } else {
    while (end < tail.size() && !is_blank(tail[end])) ++end;
  }
  return std::string(tail.substr(start, end - start));
}

std::string installer_path(std::string_view launcher_path) {
  const size_t name = dos::directory_part(launcher_path).size();
  size_t dot = launcher_path.find('.', name);
  std::string path(launcher_path.substr(0, dot));
  return path + ".EXE";
}

std::string len_text(std::string_view argument) {
  return std::string(argument) + "\r\n";
}

}  // namespace install
