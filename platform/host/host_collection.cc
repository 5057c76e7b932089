#include "host/host_collection.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/machine.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

bool ends_in_zip(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".zip";
}

std::optional<HostFile> host_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  HostFile f;
  f.path = path;
  f.name = path.filename().string();
  f.size = static_cast<uint64_t>(st.st_size);
  f.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  f.zipfile = ends_in_zip(f.name);
  if (!f.zipfile) f.not_zipfile = "not a zipfile";
  return f;
}

fs::path record_file() {
  return machine_folder() / "adopted.cfg";
}

// One line an adoption: NAME|size|time|absolute host path.
std::string record_key(const HostFile& f) {
  std::error_code ec;
  fs::path absolute = fs::absolute(f.path, ec);
  return std::to_string(f.size) + "|" + std::to_string(f.modified_ns) + "|" +
         (ec ? f.path : absolute).lexically_normal().string();
}

}  // namespace

ImportSource classify_import(const fs::path& host) {
  ImportSource source;
  // The path the user named is followed if it is a link: they chose it.
  std::error_code ec;
  const fs::path target = fs::is_symlink(host, ec) ? fs::canonical(host, ec) : host;
  if (auto f = host_file(target); f && f->zipfile) {
    f->name = host.filename().string();
    source.kind = ImportSource::Kind::zipfile;
    source.files.push_back(*f);
    return source;
  }
  if (!fs::is_directory(target, ec)) return source;
  bool any_zip = false;
  for (auto it = fs::directory_iterator(target, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) return ImportSource{};  // a folder inside: copied as it is
    HostFile f;
    if (auto regular = host_file(it->path())) {
      f = *regular;
    } else {
      f.path = it->path();
      f.name = it->path().filename().string();
      f.not_zipfile =
          S_ISLNK(st.st_mode) ? "a link (links are not followed)" : "not a regular file";
    }
    any_zip = any_zip || f.zipfile;
    source.files.push_back(f);
  }
  if (ec || !any_zip) return ImportSource{};
  std::sort(source.files.begin(), source.files.end(),
            [](const HostFile& a, const HostFile& b) { return a.name < b.name; });
  source.kind = ImportSource::Kind::collection;
  return source;
}

std::optional<std::string> adopted_before(const HostFile& file) {
  std::ifstream in(record_file());
  const std::string key = record_key(file);
  std::string line, found;
  while (std::getline(in, line)) {
    size_t bar = line.find('|');
    if (bar == std::string::npos || line.substr(bar + 1) != key) continue;
    found = line.substr(0, bar);
  }
  if (found.empty()) return std::nullopt;
  return found;
}

void record_adoption(const HostFile& file, std::string_view name) {
  const std::string key = record_key(file);
  if (key.find('\n') != std::string::npos || name.find_first_of("|\n") != std::string_view::npos)
    return;
  std::ofstream out(record_file(), std::ios::app);
  out << name << "|" << key << "\n";
}

std::vector<std::string> disk_root_names(int drive, const std::string& disk) {
  std::vector<std::string> names;
  if ((drive != 0 && drive != 1) || disk.empty() || disk.find('/') != std::string::npos ||
      disk == "." || disk == "..")
    return names;
  const fs::path folder = machine_folder() / std::string(1, static_cast<char>('A' + drive)) / disk;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string name = it->path().filename().string();
    if (name.rfind(".hvdos-", 0) == 0) continue;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool output_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

int output_columns() {
  struct winsize w {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0) return 0;
  return w.ws_col;
}

}  // namespace dos
