// The file search as programs use it: every entry at once, and whether a path names
// a directory.
#include "dos.h"
#include "dosrules/paths.h"

namespace dos {

Result<std::vector<FindEntry>> find_all(std::string_view pattern, uint8_t attributes) {
  FindState state;
  auto entry = find_first(pattern, attributes, state);
  if (!entry) return entry.error();
  std::vector<FindEntry> entries;
  for (; entry; entry = find_next(state)) entries.push_back(*entry);
  return entries;
}

bool is_directory(std::string_view path) {
  if (path.empty()) return true;
  char last = path.back();
  if (last == '\\' || last == '/' || last == ':') return true;
  const std::string name = file_part(path);
  if (name == "." || name == "..") return true;
  auto a = get_attributes(path);
  return a && (*a & attr::directory);
}

}  // namespace dos
