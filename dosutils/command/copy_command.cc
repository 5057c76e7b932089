// COPY: files and wildcards to a file, a directory or a drive; sources joined with
// "+" into one target. A target that could not be written completely is deleted
// again ("Insufficient disk space"), so no half-written file is left.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "command/builtins.h"
#include "command/copy_arguments.h"
#include "command/file_search.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace shell {

namespace {

enum class CopyStatus { ok, disk_full, read_error, write_error };

struct Source {
  std::string path;  // as the user's pattern gives it: directory part + name
  bool binary = true;
  dos::DateTime time;
};

std::string full(const std::string& path) {
  auto f = dos::full_path(path);
  return f.ok() ? *f : dos::dos_upper(path);
}

// Appends the source's bytes to the open target; a text-mode source ends at Ctrl-Z.
CopyStatus append_file(dos::Handle target, const Source& source) {
  auto h = dos::open(source.path, dos::Access::read);
  if (!h.ok()) return CopyStatus::read_error;
  static char buffer[32768];
  CopyStatus status = CopyStatus::ok;
  for (;;) {
    auto n = dos::read(*h, buffer, sizeof buffer);
    if (!n.ok()) {
      status = CopyStatus::read_error;
      break;
    }
    if (*n == 0) break;
    uint32_t count = *n;
    bool end = false;
    if (!source.binary) {
      auto* eof = static_cast<char*>(std::memchr(buffer, 0x1A, count));
      if (eof) {
        count = static_cast<uint32_t>(eof - buffer);
        end = true;
      }
    }
    auto w = dos::write(target, buffer, count);
    if (!w.ok()) {
      status = CopyStatus::write_error;
      break;
    }
    if (*w < count) {
      status = CopyStatus::disk_full;
      break;
    }
    if (end) break;
  }
  dos::close(*h);
  return status;
}

void report_failure(Shell& shell, CopyStatus status) {
  switch (status) {
    case CopyStatus::disk_full:
      shell.out("Insufficient disk space\r\n");
      break;
    case CopyStatus::read_error:
      shell.out("File read error\r\n");
      break;
    case CopyStatus::write_error:
      shell.out("Write failure\r\n");
      break;
    case CopyStatus::ok:
      break;
  }
}

// Writes the sources one after the other into `target`; gives false (the reason
// shown, the partial target removed) when the target could not be made complete.
bool write_target(Shell& shell, const std::string& target, const std::vector<Source>& sources,
                  bool text_target, const dos::DateTime* time) {
  auto h = dos::create(target);
  if (!h.ok()) {
    shell.out(create_error_text(h.error()) + "\r\n");
    return false;
  }
  CopyStatus status = CopyStatus::ok;
  for (const auto& s : sources) {
    status = append_file(*h, s);
    if (status != CopyStatus::ok) break;
  }
  if (status == CopyStatus::ok && text_target) {
    auto w = dos::write(*h, "\x1a", 1);
    if (!w.ok() || *w != 1) status = CopyStatus::disk_full;
  }
  if (status == CopyStatus::ok && time) dos::set_file_time(*h, *time);
  if (dos::close(*h) != dos::Error::none && status == CopyStatus::ok)
    status = CopyStatus::write_error;
  if (status != CopyStatus::ok) {
    dos::remove(target);
    report_failure(shell, status);
    return false;
  }
  return true;
}

// A file name in the target's directory that is free, for building a target that
// replaces one of its own sources.
std::optional<std::string> temporary_beside(const std::string& target) {
  std::string dir = dos::directory_part(target);
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "COPY%04d.$$$", n);
    auto h = dos::create_new(dir + name);
    if (h.ok()) {
      dos::close(*h);
      return dir + name;
    }
    if (h.error() != dos::Error::file_exists && h.error() != dos::Error::access_denied)
      return std::nullopt;
  }
  return std::nullopt;
}

void print_count(Shell& shell, int count) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9d file(s) copied\r\n", count);
  shell.out(buf);
}

// The files of a pattern; a wildcard in a join is taken in numeric order of the
// extensions, so split files NAME.1 ... NAME.10 are joined as they were cut.
std::vector<Source> expand(const std::string& pattern, bool binary, bool numeric_order) {
  std::string p = pattern;
  if (!has_wildcard(p) && dos::is_directory(p)) p = all_files_in(p);
  auto entries = dos::find_all(p, 0).value_or({});
  if (numeric_order && has_wildcard(p)) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const dos::FindEntry& a, const dos::FindEntry& b) {
                       return dos::numeric_name_less(a.name, b.name);
                     });
  }
  std::vector<Source> out;
  std::string dir = dos::directory_part(p);
  for (const auto& e : entries) out.push_back({dir + e.name, binary, e.time});
  return out;
}

int join(Shell& shell, const CopyArguments& args, std::vector<Source> sources) {
  if (sources.empty()) {
    shell.out("File not found - " + args.sources[0].pattern + "\r\n");
    return 0;
  }
  std::string target;
  if (!args.destination) {
    target = sources[0].path;
  } else if (dos::is_directory(*args.destination)) {
    target = dos::join_path(*args.destination, dos::file_part(sources[0].path));
  } else if (has_wildcard(*args.destination)) {
    target = dos::directory_part(*args.destination) +
             dos::dos_upper(apply_name_pattern(dos::file_part(sources[0].path),
                                               dos::file_part(*args.destination)));
  } else {
    target = *args.destination;
  }
  std::string target_full = full(target);
  bool appending = full(sources[0].path) == target_full;
  std::vector<Source> kept;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i > 0 && full(sources[i].path) == target_full) {
      shell.out("Content of destination lost before copy\r\n");
      continue;
    }
    shell.out(dos::dos_upper(sources[i].path) + "\r\n");
    kept.push_back(sources[i]);
  }
  bool text_target = !args.destination_binary;
  if (!appending) return write_target(shell, target, kept, text_target, nullptr) ? 1 : 0;

  // The target is its own first source: build the whole in a new file beside it
  // and put that in its place, so a full disk leaves the old file as it was.
  auto temp = temporary_beside(target);
  if (!temp) {
    shell.out("File creation error\r\n");
    return 0;
  }
  if (!write_target(shell, *temp, kept, text_target, nullptr)) return 0;
  if (dos::replace(*temp, target) != dos::Error::none) {
    dos::remove(*temp);
    shell.out("Access denied\r\n");
    return 0;
  }
  return 1;
}

}  // namespace

void builtin_copy(Shell& shell, std::string_view tail) {
  CopyArguments args = parse_copy_arguments(tail);
  if (args.error) {
    shell.out(*args.error + "\r\n");
    return;
  }
  if (args.joined) {
    std::vector<Source> sources;
    for (const auto& s : args.sources) {
      // A named source that does not exist is passed over.
      for (auto& f : expand(s.pattern, s.binary, true)) sources.push_back(std::move(f));
    }
    print_count(shell, join(shell, args, std::move(sources)));
    return;
  }

  const CopySource& source = args.sources[0];
  auto files = expand(source.pattern, source.binary, false);
  if (files.empty()) {
    shell.out("File not found - " + source.pattern + "\r\n");
    print_count(shell, 0);
    return;
  }
  std::string destination = args.destination.value_or("");
  bool to_directory = dos::is_directory(destination);
  if (!to_directory && !has_wildcard(destination) && files.size() > 1) {
    // Several files onto one file name: DOS joins them.
    CopyArguments joined = args;
    joined.joined = true;
    print_count(shell, join(shell, joined, std::move(files)));
    return;
  }
  bool show_names =
      has_wildcard(source.pattern) || files.size() > 1 || dos::is_directory(source.pattern);
  int copied = 0;
  for (const auto& f : files) {
    std::string target;
    if (to_directory) {
      target = dos::join_path(destination, dos::file_part(f.path));
    } else if (has_wildcard(destination)) {
      target =
          dos::directory_part(destination) +
          dos::dos_upper(apply_name_pattern(dos::file_part(f.path), dos::file_part(destination)));
    } else {
      target = destination;
    }
    if (show_names) shell.out(dos::dos_upper(f.path) + "\r\n");
    if (full(f.path) == full(target)) {
      shell.out("File cannot be copied onto itself\r\n");
      continue;
    }
    if (!write_target(shell, target, {f}, !args.destination_binary, &f.time)) break;
    ++copied;
  }
  print_count(shell, copied);
}

std::string create_error_text(dos::Error e) {
  if (e == dos::Error::access_denied) return "Access denied";
  if (e == dos::Error::path_not_found) return "Path not found";
  if (e == dos::Error::invalid_drive) return "Invalid drive specification";
  return "File creation error";
}

}  // namespace shell
