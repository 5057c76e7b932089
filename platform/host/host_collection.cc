#include "host/host_collection.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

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

std::string absolute_path(const HostFile& f) {
  std::error_code ec;
  fs::path absolute = fs::absolute(f.path, ec);
  return (ec ? f.path : absolute).lexically_normal().string();
}

// The file's content as 16 hex digits (64-bit FNV-1a over its bytes); "" when it
// cannot be read.
std::string content_key(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  uint64_t h = 0xcbf29ce484222325u;
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const auto n = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<unsigned char>(buffer[i]);
      h *= 0x100000001b3u;
    }
    if (!in) break;
  }
  if (in.bad()) return "";
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// One line an adoption: NAME|size|time|content|absolute host path. Lines written
// before the content was kept have no content field (NAME|size|time|path).
struct Record {
  std::string name, size, time, content, path;
};

std::optional<Record> parse_record(const std::string& line) {
  Record r;
  size_t a = line.find('|');
  size_t b = a == std::string::npos ? a : line.find('|', a + 1);
  size_t c = b == std::string::npos ? b : line.find('|', b + 1);
  if (c == std::string::npos) return std::nullopt;
  r.name = line.substr(0, a);
  r.size = line.substr(a + 1, b - a - 1);
  r.time = line.substr(b + 1, c - b - 1);
  std::string rest = line.substr(c + 1);
  const size_t d = rest.find('|');
  if (d == 16 && rest.find_first_not_of("0123456789abcdef") >= 16) {
    r.content = rest.substr(0, 16);
    rest = rest.substr(17);
  } else if (d == 0) {
    rest = rest.substr(1);  // a file that could not be read for its content
  }
  r.path = rest;
  return r;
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
  const std::string size = std::to_string(file.size), time = std::to_string(file.modified_ns);
  const std::string path = absolute_path(file);
  std::string content;  // read only when a record of the same size needs it
  std::string line, found;
  while (std::getline(in, line)) {
    auto r = parse_record(line);
    if (!r || r->size != size) continue;
    // The same file as then, or the same bytes under another time or path (the
    // zipfile downloaded again, or moved).
    bool same = r->time == time && r->path == path;
    if (!same && !r->content.empty()) {
      if (content.empty()) content = content_key(file.path);
      same = !content.empty() && r->content == content;
    }
    if (same) found = r->name;
  }
  if (found.empty()) return std::nullopt;
  return found;
}

void record_adoption(const HostFile& file, std::string_view name) {
  const std::string path = absolute_path(file);
  if (path.find('\n') != std::string::npos || name.find_first_of("|\n") != std::string_view::npos)
    return;
  std::ofstream out(record_file(), std::ios::app);
  out << name << "|" << file.size << "|" << file.modified_ns << "|" << content_key(file.path) << "|"
      << path << "\n";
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
