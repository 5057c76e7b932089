#include "file_search.h"

#include "name_rules.h"

namespace shell {

namespace {
const std::vector<std::string> program_extensions = {".COM", ".EXE", ".BAT"};
}

std::vector<dos::FindEntry> find_all(std::string_view pattern, uint8_t attributes, dos::Error* error) {
  std::vector<dos::FindEntry> out;
  dos::FindState state;
  auto entry = dos::find_first(pattern, attributes, state);
  if (error) *error = entry.error();
  while (entry.ok()) {
    out.push_back(*entry);
    entry = dos::find_next(state);
  }
  return out;
}

bool is_directory(std::string_view path) {
  if (path.empty()) return true;
  char last = path.back();
  if (last == '\\' || last == ':') return true;
  std::string name = file_part(path);
  if (name == "." || name == "..") return true;
  auto a = dos::get_attributes(path);
  return a.ok() && (*a & dos::attr::directory);
}

std::string all_files_in(std::string_view directory) { return join_path(directory, "*.*"); }

std::optional<std::string> find_program(std::string_view word) {
  if (word.empty() || has_wildcard(word)) return std::nullopt;
  if (word.find_first_of("\\:") == std::string_view::npos) {
    auto path = dos::getenv("PATH");
    return dos::search_program(word, path ? *path : "", program_extensions);
  }
  std::vector<std::string> candidates;
  std::string name = file_part(word);
  if (name.empty()) return std::nullopt;
  if (name.find('.') != std::string::npos) {
    std::string ext = to_upper(name.substr(name.rfind('.')));
    for (const auto& e : program_extensions)
      if (ext == e) candidates.emplace_back(word);
  } else {
    for (const auto& e : program_extensions) candidates.push_back(std::string(word) + e);
  }
  for (const auto& c : candidates) {
    auto a = dos::get_attributes(c);
    if (a.ok() && !(*a & dos::attr::directory)) {
      auto full = dos::full_path(c);
      return full.ok() ? *full : c;
    }
  }
  return std::nullopt;
}

}  // namespace shell
