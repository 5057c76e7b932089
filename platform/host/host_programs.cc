// The machine's list of host programs.
#include "host/host_programs.h"

#include <fstream>
#include <sstream>

#include "dos/dos_path.h"
#include "host/machine.h"

namespace fs = std::filesystem;

namespace dos {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A full DOS path ("c:/dos/pkzip.exe") in the form exec sees it ("C:\DOS\PKZIP.EXE").
std::optional<std::string> normal_dos_path(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return std::nullopt;
  auto resolved = resolve_path(path, drive_c, [](int) { return std::string("\\"); });
  if (!resolved || resolved->components.empty()) return std::nullopt;
  return resolved->text();
}

bool valid_host_program(std::string_view program) {
  // A NUL ends a host path early, so the program started would not be the one listed.
  if (program.empty() || program.find('\0') != std::string_view::npos) return false;
  if (program.front() == '/') return program.size() > 1;
  return program != "." && program != ".." && program.find('/') == std::string_view::npos;
}

// The entry a line lists, if any.
std::optional<HostProgram> entry_of(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto path = normal_dos_path(trim(line.substr(0, eq)));
  std::string_view program = trim(line.substr(eq + 1));
  if (!path || !valid_host_program(program)) return std::nullopt;
  return HostProgram{*path, std::string(program)};
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<HostProgram> parse_host_programs(std::string_view text) {
  std::vector<HostProgram> entries;
  for (auto line : lines_of(text))
    if (auto e = entry_of(line)) entries.push_back(*e);
  return entries;
}

std::string list_host_programs(std::string_view text, const std::vector<HostProgram>& programs) {
  std::vector<bool> placed(programs.size(), false);
  std::string out;
  for (auto line : lines_of(text)) {
    auto e = entry_of(line);
    size_t i = 0;
    while (e && i < programs.size() && programs[i].dos_path != e->dos_path) ++i;
    if (e && i < programs.size()) {
      if (placed[i]) continue;  // listed twice: the first line stands for both
      placed[i] = true;
      out += programs[i].dos_path + " = " + programs[i].host_program + "\n";
    } else {
      out += std::string(line) + "\n";
    }
  }
  for (size_t i = 0; i < programs.size(); ++i)
    if (!placed[i]) out += programs[i].dos_path + " = " + programs[i].host_program + "\n";
  return out;
}

fs::path host_programs_file() {
  return machine_folder() / "host-programs.cfg";
}

std::optional<std::string> listed_host_program(std::string_view dos_path) {
  auto path = normal_dos_path(dos_path);
  if (!path) return std::nullopt;
  std::ifstream in(host_programs_file(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& e : parse_host_programs(text.str())) {
    if (e.dos_path != *path) continue;  // the first line for a path counts
    if (e.host_program.front() == '/') return e.host_program;
    return (libexec_folder() / e.host_program).string();
  }
  return std::nullopt;
}

}  // namespace dos
