#include "tests/toolkit/toolkit.h"

#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace hvtest {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  // Inserting the buffer stops at a read error instead of throwing: a file of /proc
  // whose process ends while it is read gives what came before.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string case_name(size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (char c : text) {
    if (name.size() >= 32) break;
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (name.back() != '_')
      name += '_';
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

std::string rows_picture(const std::vector<std::string>& rows) {
  std::string picture = "\n";
  for (const std::string& row : rows) picture += row + "|\n";
  return picture;
}

std::string paste_form(const std::vector<std::string>& rows) {
  return "R\"(" + rows_picture(rows) + ")\"\n";
}

std::string filled(std::string picture,
                   const std::vector<std::pair<std::string, std::string>>& marks) {
  for (const auto& [mark, text] : marks) {
    size_t at = picture.find(mark);
    if (at == std::string::npos) throw std::invalid_argument("no " + mark + " in the picture");
    picture.replace(at, mark.size(), text);
  }
  return picture;
}

}  // namespace hvtest
