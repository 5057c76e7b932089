/*
 * Converts DOS path text to a drive number plus directory components, and back. resolve_path picks
 * the drive, starts from that drive's current directory when the path is relative, then applies
 * the path's parts in order. Splitting and joining are kept separate so that callers can use them
 * alone. Whether the result exists is not checked here.
 */
#include "dos/dos_path.h"

#include "dosrules/names.h"
#include "platform/dos.h"

namespace dos {

std::string DosPath::text() const {
  return std::string(1, drive_letter(drive)) + ":" + join_directory(components);
}

DrivePath split_directory(std::string_view dir) {
  DrivePath out;
  size_t i = 0;
  while (i < dir.size()) {
    size_t j = dir.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = dir.size();
    // Empty pieces are dropped, so "\HV\\SUB\" gives HV and SUB.
    if (j > i) out.emplace_back(dir.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string join_directory(const DrivePath& components) {
  if (components.empty()) return "\\";
  std::string out;
  for (const auto& c : components) out += "\\" + c;
  return out;
}

Result<DosPath> resolve_path(std::string_view path, int current_drive,
                             const std::function<std::string(int)>& current_dir,
                             bool allow_wildcards, int drive_count) {
  DosPath out;
  out.drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = static_cast<char>(dos_upper(static_cast<uint8_t>(path[0])));
    if (letter < 'A' || letter > 'Z') return Error::invalid_drive;
    out.drive = letter - 'A';
    path.remove_prefix(2);
  }
  // Also covers the caller's current_drive, and comes before current_dir is asked about the drive.
  if (out.drive < 0 || out.drive >= drive_count) return Error::invalid_drive;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    for (auto& c : split_directory(current_dir(out.drive))) {
      if (c == "..") {
        if (!out.components.empty()) out.components.pop_back();
      } else if (c != ".") {
        // A name that dos_name refuses is kept as it stands; the current directory never makes the
        // call fail here.
        out.components.push_back(dos_name(c).value_or(c));
      }
    }
  }

  // Split at separators, remembering which part is the last one.
  std::vector<std::string_view> parts;
  size_t i = 0;
  // With "<=", a trailing separator still yields an empty last part: "\GAME\" gives "", "GAME",
  // "". An empty rest, as after "a:", gives one empty part, skipped below.
  while (i <= path.size()) {
    size_t j = path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = path.size();
    parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    bool last = k + 1 == parts.size();
    if (part.empty()) {
      // A leading "\" or a trailing one; "\\" inside a path is no name.
      if (k == 0 || last) continue;
      return Error::path_not_found;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    auto name = dos_name(part, allow_wildcards && last);
    if (!name) return last ? Error::file_not_found : Error::path_not_found;
    out.components.push_back(*name);
  }
  // A name is reached only in a directory within DOS's path limit.
  if (!out.components.empty()) {
    size_t parent = 1;  // "\"
    // The last component is left out: for \A\BC\X the sum is 1 + 1 + (2 + 1) = 5, the length of
    // "\A\BC".
    for (size_t k = 0; k + 1 < out.components.size(); ++k)
      parent += out.components[k].size() + (k ? 1 : 0);
    if (parent > max_directory_path) return Error::path_not_found;
  }
  return out;
}

bool directory_fits(std::string_view dir) {
  if (dir.size() >= 2 && dir[1] == ':') dir.remove_prefix(2);
  // The root's "\" counts once, a trailing one not at all: "\GAME\" is "\GAME".
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.remove_suffix(1);
  // Nothing left, as from "C:", counts as 1, like the root.
  return (dir.empty() ? 1 : dir.size()) <= max_directory_path;
}

}  // namespace dos
