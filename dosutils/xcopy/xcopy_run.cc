// XCOPY /M over several floppies relies on two rules here: a file that does not fit
// is deleted from the target again (no half-written copy), and a file's archive bit
// is cleared only after its copy is complete, so the same command on the next disk
// goes on with the first file still marked.
#include "xcopy/xcopy_run.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/name_rules.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace xcopy {

namespace {

volatile std::sig_atomic_t break_pressed = 0;
void on_break() {
  break_pressed = 1;
}

void out(std::string_view text) {
  dos::write_stdout(text);
}

void print_count(int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9d File(s) copied\r\n", n);
  out(buf);
}

std::string full(const std::string& path) {
  auto f = dos::full_path(path);
  return f.ok() ? *f : dos::dos_upper(path);
}

// Creates every missing directory of the path ("A:\X\Y\" or "C:\NAME").
dos::Error make_directories(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '\\' && p[p.size() - 2] != ':') p.pop_back();
  if (dos::is_directory(p)) return dos::Error::none;
  std::string parent = dos::directory_part(p);
  if (!parent.empty() && parent != p) {
    std::string trimmed = parent;
    if (trimmed.size() > 1 && trimmed.back() == '\\' && trimmed[trimmed.size() - 2] != ':' &&
        trimmed != "\\")
      trimmed.pop_back();
    if (!dos::is_directory(trimmed)) {
      dos::Error e = make_directories(trimmed);
      if (e != dos::Error::none) return e;
    }
  }
  return dos::make_directory(p);
}

// A key for /W and /P; Ctrl-C ends XCOPY with its exit code 2.
uint8_t read_key() {
  uint8_t key = dos::read_key_raw();
  if (key == 3) {
    out("^C\r\n");
    dos::exit(ctrl_c);
  }
  if (key == 0) dos::read_key_raw();
  return static_cast<uint8_t>(key >= 'a' && key <= 'z' ? key - 32 : key);
}

enum class Target { directory, file };

// DOS asks when the destination does not exist and does not end in "\".
Target ask_target_kind(const std::string& destination) {
  for (;;) {
    out("Does " + destination +
        " specify a file name\r\nor directory name on the target\r\n(F = file, D = directory)?");
    uint8_t key = read_key();
    if (key == 'F' || key == 'D') {
      out(std::string(1, static_cast<char>(key)) + "\r\n");
      return key == 'F' ? Target::file : Target::directory;
    }
    out("\r\n");
  }
}

struct Job {
  const XcopyArguments& args;
  Target target_kind = Target::directory;
  std::string file_target;  // Target::file
  int copied = 0;
  bool found = false;
};

enum class FileResult { copied, skipped, failed };

// One file: the copy is complete, or it is gone again and the exit code says why.
FileResult copy_file(Job& job, const std::string& source, const dos::FindEntry& entry,
                     const std::string& target, ExitCode& code) {
  if (full(source) == full(target)) {
    out("File cannot be copied onto itself\r\n");
    code = init_error;
    return FileResult::failed;
  }
  auto in = dos::open(source, dos::Access::read);
  if (!in.ok()) {
    out("File read error - " + source + "\r\n");
    code = write_error;
    return FileResult::failed;
  }
  auto dst = dos::create(target);
  if (!dst.ok()) {
    dos::close(*in);
    dos::Error e = dst.error();
    if (e == dos::Error::path_not_found || e == dos::Error::invalid_drive) {
      out("Invalid path\r\n");
      code = init_error;
    } else {
      out(std::string(e == dos::Error::access_denied ? "Access denied" : "Unable to create file") +
          " - " + target + "\r\n");
      code = write_error;
    }
    return FileResult::failed;
  }
  static char buffer[65536];
  enum { ok, full_disk, read_failed, write_failed, interrupted } status = ok;
  for (;;) {
    if (break_pressed) {
      status = interrupted;
      break;
    }
    auto n = dos::read(*in, buffer, sizeof buffer);
    if (!n.ok()) {
      status = read_failed;
      break;
    }
    if (*n == 0) break;
    auto w = dos::write(*dst, buffer, *n);
    if (!w.ok()) {
      status = write_failed;
      break;
    }
    if (*w < *n) {
      status = full_disk;
      break;
    }
  }
  dos::close(*in);
  if (status == ok) dos::set_file_time(*dst, entry.time);
  if (dos::close(*dst) != dos::Error::none && status == ok) status = write_failed;
  if (status != ok) {
    dos::remove(target);
    switch (status) {
      case full_disk:
        out("Insufficient disk space\r\n");
        code = init_error;
        break;
      case read_failed:
        out("File read error - " + source + "\r\n");
        code = write_error;
        break;
      case write_failed:
        out("Disk write error\r\n");
        code = write_error;
        break;
      case interrupted:
        out("^C\r\n");
        code = ctrl_c;
        break;
      case ok:
        break;
    }
    return FileResult::failed;
  }
  ++job.copied;
  if (job.args.move_archive) {
    uint8_t keep =
        entry.attributes & (dos::attr::read_only | dos::attr::hidden | dos::attr::system);
    dos::set_attributes(source, keep);
  }
  return FileResult::copied;
}

bool wanted(const Job& job, const dos::FindEntry& e) {
  if ((job.args.archive_only || job.args.move_archive) && !(e.attributes & dos::attr::archive))
    return false;
  if (job.args.since && e.time < *job.args.since) return false;
  return true;
}

// Copies the matching files of one source directory; with /S also those below it.
// Gives false when the run must end (code set).
bool copy_directory(Job& job, const std::string& source_dir, const std::string& pattern,
                    const std::string& target_dir, ExitCode& code) {
  auto found = dos::find_all(source_dir + pattern, 0);
  dos::Error error = found.error();
  auto entries = found.value_or({});
  if (error == dos::Error::path_not_found || error == dos::Error::invalid_drive ||
      error == dos::Error::not_ready) {
    out(error == dos::Error::invalid_drive ? "Invalid drive specification\r\n"
                                           : "Invalid path\r\n");
    code = init_error;
    return false;
  }
  bool made_target = false;
  if (job.target_kind == Target::directory && job.args.empty_directories) {
    if (make_directories(target_dir) != dos::Error::none) {
      out("Unable to create directory\r\n");
      code = init_error;
      return false;
    }
    made_target = true;
  }
  for (const auto& e : entries) {
    if (e.attributes & (dos::attr::hidden | dos::attr::system | dos::attr::directory)) continue;
    job.found = true;
    if (!wanted(job, e)) continue;
    std::string source = source_dir + e.name;
    if (job.args.prompt_each) {
      out(source + " (Y/N)?");
      uint8_t key;
      do key = read_key();
      while (key != 'Y' && key != 'N');
      out(std::string(1, static_cast<char>(key)) + "\r\n");
      if (key == 'N') continue;
    } else {
      out(source + "\r\n");
    }
    std::string target;
    if (job.target_kind == Target::file) {
      target = job.file_target;
    } else {
      if (!made_target) {
        if (make_directories(target_dir) != dos::Error::none) {
          out("Unable to create directory\r\n");
          code = init_error;
          return false;
        }
        made_target = true;
      }
      target = dos::join_path(target_dir, e.name);
    }
    if (copy_file(job, source, e, target, code) == FileResult::failed) return false;
  }
  if (!job.args.subdirectories && !job.args.empty_directories) return true;
  for (const auto& d : dos::find_all(source_dir + "*.*", dos::attr::directory).value_or({})) {
    if (!(d.attributes & dos::attr::directory) || d.name == "." || d.name == "..") continue;
    if (d.attributes & (dos::attr::hidden | dos::attr::system)) continue;
    if (d.host_link) {
      // What it shows lies elsewhere, or is this very tree again and again: copied
      // once where it lies, not once more for every link that shows it.
      out(source_dir + d.name + "\\ not copied: a host link to a directory, not followed\r\n");
      continue;
    }
    if (!copy_directory(job, source_dir + d.name + "\\", pattern,
                        dos::join_path(target_dir, d.name), code))
      return false;
  }
  return true;
}

}  // namespace

ExitCode run_xcopy(const XcopyArguments& args) {
  bios::set_break_handler(on_break);
  if (args.wait_first) {
    out("Press any key to begin copying file(s)");
    read_key();
    out("\r\n");
  }
  std::string source_dir, pattern;
  auto source_full = dos::full_path(args.source);
  if (!source_full.ok()) {
    out(source_full.error() == dos::Error::invalid_drive ? "Invalid drive specification\r\n"
                                                         : "Invalid path\r\n");
    return init_error;
  }
  if (!shell::has_wildcard(args.source) && dos::is_directory(args.source)) {
    source_dir = dos::join_path(args.source, "");
    if (!source_dir.empty() && source_dir.back() != '\\' && source_dir.back() != ':')
      source_dir += '\\';
    pattern = "*.*";
  } else {
    source_dir = dos::directory_part(args.source);
    pattern = dos::file_part(args.source);
  }

  Job job{args, Target::directory, "", 0, false};
  std::string destination = args.destination;
  if (!destination.empty() && !dos::full_path(destination).ok()) {
    out(dos::full_path(destination).error() == dos::Error::invalid_drive
            ? "Invalid drive specification\r\n"
            : "Invalid path\r\n");
    return init_error;
  }
  if (shell::has_wildcard(destination)) {
    out("Invalid parameter - " + destination + "\r\n");
    return init_error;
  }
  if (!dos::is_directory(destination)) {
    job.target_kind = ask_target_kind(destination);
    job.file_target = destination;
  }
  if (args.subdirectories || args.empty_directories) {
    // A target inside the source would be copied into itself again and again.
    std::string from = full(source_dir.empty() ? "." : source_dir);
    std::string to = full(destination.empty() ? "." : destination);
    if (from.back() != '\\') from += '\\';
    if (to.back() != '\\') to += '\\';
    if (to.compare(0, from.size(), from) == 0) {
      out("Cannot perform a cyclic copy\r\n");
      return init_error;
    }
  }
  out("Reading source file(s)...\r\n");
  ExitCode code = copied;
  bool completed = copy_directory(job, source_dir, pattern, destination, code);
  if (completed && !job.found) {
    out("File not found - " + args.source + "\r\n");
    code = no_files;
  }
  print_count(job.copied);
  if (completed && job.copied == 0 && code == copied) code = no_files;
  return code;
}

}  // namespace xcopy
