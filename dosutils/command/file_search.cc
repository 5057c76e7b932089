#include "command/file_search.h"

#include "command/name_rules.h"
#include "dosrules/paths.h"

namespace shell {

namespace {
const std::vector<std::string> program_extensions = {".COM", ".EXE", ".BAT"};
}

std::string all_files_in(std::string_view directory) {
  return dos::join_path(directory, "*.*");
}

std::optional<std::string> find_program(std::string_view word) {
  if (word.empty() || has_wildcard(word)) return std::nullopt;
  auto path = dos::getenv("PATH");
  return dos::search_program(word, path ? *path : "", program_extensions);
}

}  // namespace shell
