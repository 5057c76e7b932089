#include "tests/manager/fake_services.h"

#include <algorithm>

#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "manager/command_line.h"
#include "manager/decimal_text.h"
#include "manager/entry.h"
#include "manager/escape_filter.h"
#include "manager/screen_lines.h"
#include "tests/toolkit/toolkit.h"

namespace hvtest {

FakeServices::FakeServices() {
  disk.directories = {"C:\\HV", "C:\\DOS"};  // as on every machine
}

void FakeServices::type(std::string_view script) {
  for (char c : script) keys.push_back(c == '~' ? next_disk_key : static_cast<unsigned char>(c));
}

bool FakeServices::ran(std::string_view line) const {
  return std::any_of(runs.begin(), runs.end(), [&](const Run& r) { return r.line() == line; });
}

// ---------------------------------------------------------------- programs

void FakeServices::use_archivers() {
  programs["PKZIP"] = [](FakeServices& f, const Run& run) {
    return f.archivers.pkzip(f.disk, run.arguments, run.output);
  };
  programs["PKUNZIP"] = [](FakeServices& f, const Run& run) {
    return f.archivers.pkunzip(f.disk, run.arguments);
  };
}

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
  if (drive_text.empty()) return;
  const char d = static_cast<char>(dos::dos_upper(static_cast<uint8_t>(drive_text[0])));
  if (disk.capacity.count(d)) disk.drive = d;
}

void FakeServices::change_directory(std::string_view path) {
  runs.push_back(Run{"cd", std::string(path), output()});
  disk.change_directory(path);
}

void FakeServices::remove_directory(std::string_view path) {
  disk.remove_directory(path);
}

void FakeServices::make_directory(std::string_view path) {
  disk.make_directory(path);
}

// ---------------------------------------------------------------- files

// What exists, size_sum and list_files take a pattern for: the pattern, else (without
// wildcards) the files of the directory it names.
std::vector<std::string> FakeServices::matching(std::string_view pattern) const {
  std::string p(pattern);
  if (p.ends_with("\\")) p += "*.*";
  std::vector<std::string> found = disk.matching(p);
  if (found.empty() && !dos::has_wildcards(dos::file_part(p))) found = disk.matching(p + "\\*.*");
  return found;
}

bool FakeServices::exists(std::string_view pattern) {
  if (dos::device_name(dos::file_part(pattern))) {
    const std::optional<std::string> f = disk.resolve(pattern);
    return f && disk.directory_exists(parent_of(*f));
  }
  return !matching(pattern).empty();
}

std::string FakeServices::size_sum(std::string_view pattern) {
  int64_t sum = 0;
  for (const std::string& f : matching(pattern)) sum += static_cast<int64_t>(disk.files[f].size());
  return hv::decimal_text(sum);
}

std::string FakeServices::free_space(std::string_view drive_text) {
  const char d = drive_text.size() == 2 && drive_text[1] == ':'
                     ? static_cast<char>(dos::dos_upper(static_cast<uint8_t>(drive_text[0])))
                     : disk.drive;
  const std::optional<int64_t> bytes = disk.free_bytes(d);
  return bytes ? hv::decimal_text(*bytes) : "0";
}

hv::CopyOutcome FakeServices::copy_files(std::string_view source, std::string_view destination) {
  const std::vector<std::string> found = disk.matching(source);
  const std::optional<std::string> to = disk.resolve(destination);
  if (found.empty() || !to) return hv::CopyOutcome::incomplete;
  const bool into =
      destination.ends_with("\\") || destination.ends_with(":") || disk.directory_exists(*to);
  hv::CopyOutcome outcome = hv::CopyOutcome::complete;
  for (const std::string& f : found) {
    const std::string target = into ? dos::join_path(*to, dos::file_part(f)) : *to;
    if (target == f) continue;
    const std::string bytes = disk.files[f];
    const dos::Result<int> h = disk.create(target);
    if (!h) {
      outcome = hv::CopyOutcome::incomplete;
      continue;
    }
    const dos::Result<uint32_t> written = disk.write(*h, bytes);
    disk.close(*h);
    if (!written || *written != bytes.size()) {
      disk.remove(target);  // no partial file
      outcome = hv::CopyOutcome::disk_full;
    }
  }
  return outcome;
}

std::vector<hv::FileEntry> FakeServices::list_files(std::string_view pattern) {
  std::vector<hv::FileEntry> entries;
  for (const std::string& f : matching(pattern)) {
    entries.push_back(hv::FileEntry{dos::file_part(f), static_cast<int64_t>(disk.files[f].size()),
                                    disk.attributes[f]});
  }
  return entries;
}

void FakeServices::delete_files(std::string_view pattern) {
  for (const std::string& f : disk.matching(pattern)) disk.remove(f);
}

void FakeServices::append_line(std::string_view file, std::string_view text) {
  dos::Result<int> h = disk.open(file, MemoryDisk::Access::write);
  if (!h && h.error() == dos::Error::file_not_found) h = disk.create(file);
  if (!h) return;
  disk.seek_end(*h);
  disk.write(*h, hv::filter_standard(text) + std::string(hv::file_line_end));
  disk.close(*h);
}

std::string FakeServices::read_text(std::string_view file) {
  return disk.content(file);
}

// ---------------------------------------------------------------- output

void FakeServices::begin_redirect(std::string_view file) {
  const std::optional<std::string> f = disk.resolve(file);
  const dos::Result<int> h = dos::device_name(dos::file_part(file)) || !f
                                 ? dos::Result<int>(dos::Error::access_denied)
                                 : disk.create(*f);
  redirections_.push_back(h ? Redirection{*f, *h} : Redirection{"nul", -1});
}

void FakeServices::end_redirect() {
  if (redirections_.empty()) return;
  if (redirections_.back().handle >= 0) disk.close(redirections_.back().handle);
  redirections_.pop_back();
}

void FakeServices::write_text(std::string_view text) {
  if (redirections_.empty()) {
    screen += text;
  } else if (redirections_.back().handle >= 0) {
    disk.write(redirections_.back().handle, hv::filter_standard(text));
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

std::string page_picture(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::string row;
    for (char c : line)
      row += c == '\a' ? std::string("\\a") : dos::cp437_to_utf8(std::string(1, c));
    rows.push_back(row);
  }
  return rows_picture(rows);
}

int count_of(const FakeServices& s, const std::string& line) {
  const auto lines = lines_of(s.screen);
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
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
