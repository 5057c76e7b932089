#include "fake_services.h"

#include <algorithm>

#include "command_line.h"
#include "decimal_text.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "entry.h"
#include "escape_filter.h"
#include "screen_lines.h"

namespace hvtest {
namespace {

std::string parent_of(const std::string& full) {
  const size_t cut = full.find_last_of('\\');
  return cut <= 2 ? full.substr(0, 2) : full.substr(0, cut);  // "C:" for the root
}

}  // namespace

FakeServices::FakeServices() {
  free_bytes = {{'A', "1457664"}, {'B', "1457664"}, {'C', "100000000"}};
  directory = {{'A', "\\"}, {'B', "\\"}, {'C', "\\"}};
  directories = {"C:\\HV", "C:\\DOS"};  // as on every machine
}

std::string FakeServices::full(std::string_view path) const {
  char d = drive;
  if (path.size() >= 2 && path[1] == ':') {
    d = dos::dos_upper(path.substr(0, 1))[0];
    path.remove_prefix(2);
  }
  std::string p;
  if (!path.starts_with("\\")) {
    const std::string& current = directory.at(d);
    p = current == "\\" ? "\\" : current + "\\";
  }
  p += std::string(path);
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  return std::string(1, d) + ":" + dos::dos_upper(p == "\\" ? "" : p);
}

void FakeServices::add_file(std::string_view path, std::string bytes) {
  const std::string f = full(path);
  files[f] = std::move(bytes);
  attributes[f] = hv::archive_attribute;
  for (std::string dir = parent_of(f); dir.size() > 2; dir = parent_of(dir))
    directories.insert(dir);
}

void FakeServices::type(std::string_view script) {
  for (char c : script) keys.push_back(c == '~' ? next_disk_key : static_cast<unsigned char>(c));
}

bool FakeServices::ran(std::string_view line) const {
  return std::any_of(runs.begin(), runs.end(), [&](const Run& r) { return r.line() == line; });
}

std::string FakeServices::where() const {
  return std::string(1, drive) + ":" + directory.at(drive);
}

std::vector<std::string> FakeServices::matching(std::string_view pattern) const {
  const std::string f = full(pattern);
  const std::string folder = parent_of(f);
  const std::string last = f.substr(folder.size() + 1);
  std::vector<std::string> found;
  for (const auto& [path, bytes] : files) {
    if (parent_of(path) == folder && dos::wildcard_match(last, path.substr(folder.size() + 1))) {
      found.push_back(path);
    }
  }
  return found;
}

// ---------------------------------------------------------------- programs

uint16_t FakeServices::run_program(std::string_view name, std::string_view arguments) {
  if (name.size() == 2 && name[1] == ':') {
    change_drive(name);
    return 0;
  }
  Run run{std::string(name), std::string(arguments), output()};
  runs.push_back(run);
  auto it = programs.find(dos::dos_upper(name));
  run_incomplete = false;
  uint16_t word = it == programs.end() ? 0 : it->second(*this, run);
  last_run_completed_ = !run_incomplete;
  return word;
}

uint16_t FakeServices::run_command(std::string_view line) {
  return run_program("command", " /C " + std::string(line));
}

hv::Hold FakeServices::hold_application(std::string_view name) {
  held.emplace_back(name);
  return hold;
}

// ---------------------------------------------------------------- drives and directories

void FakeServices::change_drive(std::string_view drive_text) {
  if (!drive_text.empty()) drive = dos::dos_upper(drive_text.substr(0, 1))[0];
}

void FakeServices::change_directory(std::string_view path) {
  runs.push_back(Run{"cd", std::string(path), output()});
  const std::string f = full(path);
  if (f.size() == 2) {
    directory[drive] = "\\";
  } else if (directories.count(f)) {
    directory[drive] = f.substr(2);
  }
}

void FakeServices::remove_directory(std::string_view path) {
  const std::string f = full(path);
  const bool empty =
      std::none_of(files.begin(), files.end(),
                   [&](const auto& file) { return file.first.starts_with(f + "\\"); }) &&
      std::none_of(directories.begin(), directories.end(),
                   [&](const std::string& d) { return d.starts_with(f + "\\"); });
  const bool current = directory[f[0]] == f.substr(2);
  if (empty && !current) directories.erase(f);
}

void FakeServices::make_directory(std::string_view path) {
  const std::string f = full(path);
  if (!files.count(f) && (parent_of(f).size() == 2 || directories.count(parent_of(f)))) {
    directories.insert(f);
  }
}

// ---------------------------------------------------------------- files

bool FakeServices::exists(std::string_view pattern) {
  std::string p(pattern);
  if (dos::dos_upper(p).ends_with("\\NUL")) {
    const std::string dir = parent_of(full(p));
    return dir.size() == 2 || directories.count(dir) != 0;
  }
  if (p.ends_with("\\")) p += "*.*";
  if (!matching(p).empty()) return true;
  const std::string last = dos::file_part(p);
  return !dos::has_wildcards(last) && !matching(p + "\\*.*").empty();
}

std::string FakeServices::size_sum(std::string_view pattern) {
  int64_t sum = 0;
  std::vector<std::string> found = matching(pattern);
  if (found.empty()) found = matching(std::string(pattern) + "\\*.*");
  for (const std::string& f : found) sum += static_cast<int64_t>(files[f].size());
  return hv::decimal_text(sum);
}

std::string FakeServices::free_space(std::string_view drive_text) {
  const char d =
      drive_text.size() == 2 && drive_text[1] == ':' ? dos::dos_upper(drive_text)[0] : drive;
  auto it = free_bytes.find(d);
  return it == free_bytes.end() ? "0" : it->second;
}

hv::CopyOutcome FakeServices::copy_files(std::string_view source, std::string_view destination) {
  const std::vector<std::string> found = matching(source);
  if (found.empty()) return hv::CopyOutcome::incomplete;
  const std::string to = full(destination);
  const bool into = destination.ends_with("\\") || destination.ends_with(":") || to.size() == 2 ||
                    directories.count(to);
  bool complete = true;
  for (const std::string& f : found) {
    const std::string target = into ? to + f.substr(f.find_last_of('\\')) : to;
    if (room.count(to[0]) && files[f].size() > room[to[0]]) {
      files.erase(target);
      complete = false;
      continue;
    }
    files[target] = files[f];
    attributes[target] = hv::archive_attribute;
  }
  return complete ? hv::CopyOutcome::complete : hv::CopyOutcome::disk_full;
}

std::vector<hv::FileEntry> FakeServices::list_files(std::string_view pattern) {
  std::vector<std::string> found = matching(pattern);
  if (found.empty() && !dos::has_wildcards(dos::file_part(pattern)))
    found = matching(std::string(pattern) + "\\*.*");
  std::vector<hv::FileEntry> entries;
  for (const std::string& f : found) {
    entries.push_back(
        hv::FileEntry{dos::file_part(f), static_cast<int64_t>(files[f].size()), attributes[f]});
  }
  return entries;
}

void FakeServices::delete_files(std::string_view pattern) {
  for (const std::string& f : matching(pattern)) {
    files.erase(f);
    attributes.erase(f);
  }
}

void FakeServices::append_line(std::string_view file, std::string_view text) {
  const std::string f = full(file);
  if (parent_of(f).size() > 2 && !directories.count(parent_of(f))) return;
  files[f] += hv::filter_standard(text) + std::string(hv::file_line_end);
}

std::string FakeServices::read_text(std::string_view file) {
  auto it = files.find(full(file));
  return it == files.end() ? "" : it->second;
}

// ---------------------------------------------------------------- output

void FakeServices::begin_redirect(std::string_view file) {
  const std::string target = dos::dos_upper(file) == "NUL" ? "nul" : full(file);
  if (target != "nul") files[target].clear();
  redirections_.push_back(target);
}

void FakeServices::end_redirect() {
  if (!redirections_.empty()) redirections_.pop_back();
}

void FakeServices::write_text(std::string_view text) {
  const std::string to = output();
  if (to.empty()) {
    screen += text;
  } else if (to != "nul") {
    files[to] += hv::filter_standard(text);
  }
}

// ---------------------------------------------------------------- keys

std::optional<hv::KeyCode> FakeServices::read_key() {
  while (!keys.empty() && keys.front() == next_disk_key) {
    keys.pop_front();
    if (next_disk) next_disk(*this);
  }
  if (keys.empty()) return std::nullopt;
  const hv::KeyCode key = keys.front();
  keys.pop_front();
  return key;
}

bool FakeServices::key_wait() {
  runs.push_back(Run{"pause", "", "nul"});
  return read_key().has_value();
}

std::vector<std::string> lines_of(std::string screen) {
  for (size_t at; (at = screen.find("\x1b[2J")) != std::string::npos;) screen.erase(at, 4);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = screen.find("\n\r", start)) != std::string::npos; start = at + 2) {
    lines.push_back(screen.substr(start, at - start));
  }
  lines.push_back(screen.substr(start));
  return lines;
}

int count_of(const FakeServices& s, const std::string& line) {
  const auto lines = lines_of(s.screen);
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::string pkzip_listing(const std::vector<std::string>& stored) {
  std::string listing = "--------  ------  -----  --------  -----  ----\r\n";
  for (std::string name : stored) {
    std::replace(name.begin(), name.end(), '\\', '/');
    listing += "      10      10     0%  12-21-26  01:02  " + name + "\r\n";
  }
  return listing + "--------  ------  -----                   ----\r\n";
}

Outcome run_hv(FakeServices& s, const std::string& args, const std::string& keys) {
  s.type(keys);
  hv::Manager m;
  m.parameters = hv::split_command_line(" " + args);
  const hv::Ending ending = hv::run_manager(m, s);
  if (ending == hv::Ending::finished) hv::exit_sequence(m, s);
  return {ending, s.where()};
}

}  // namespace hvtest
