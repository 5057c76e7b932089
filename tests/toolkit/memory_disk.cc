/*
 * Keeps a DOS disk in maps keyed by full upper-case path and answers file operations from them. An
 * operation first turns its path into such a key with resolve, then checks drive, directory and
 * attributes, and changes the maps only once the checks have passed. Creating, renaming and making
 * directories share writable_place for the checks on the target. A handle holds a path and a
 * position but no bytes, so reads and writes look the file up anew and see what other handles did
 * to it. The add_ methods set up a disk and skip the checks on room, readiness and read-only
 * files.
 */
#include "tests/toolkit/memory_disk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dosrules/names.h"
#include "dosrules/paths.h"

namespace hvtest {

namespace {

// Either bit alone is enough to keep a file out of matching.
constexpr uint8_t hidden_or_system = dos::attr::hidden | dos::attr::system;

// Holds only for paths made by resolve, where "C:\" is the one form three characters long.
bool is_root(std::string_view full_path) {
  return full_path.size() == 3;
}

}  // namespace

// A last backslash at index 2 or before is the root's own and is kept. The root is therefore its
// own parent, and a loop that climbs must stop at is_root.
std::string parent_of(std::string_view full_path) {
  const size_t cut = full_path.find_last_of('\\');
  return std::string(full_path.substr(0, cut <= 2 ? 3 : cut));
}

MemoryDisk::MemoryDisk() {
  capacity = {{'A', 1457664}, {'B', 1457664}, {'C', 100'000'000}};
  // The drives need an entry here as well as in capacity, because where and remove_directory look
  // theirs up with at(), which throws when there is none.
  directory = {{'A', "\\"}, {'B', "\\"}, {'C', "\\"}};
}

// Builds the path as a stack of parts: the current directory's first if the path is relative, then
// the path's own, with ".." taking the last one off. From C:\HV, "..\dos\.\x" pushes HV, drops it,
// pushes DOS, skips "." and pushes X, giving C:\DOS\X.
std::optional<std::string> MemoryDisk::resolve(std::string_view path) const {
  char d = drive;
  if (path.size() >= 2 && path[1] == ':') {
    d = static_cast<char>(dos::dos_upper(static_cast<uint8_t>(path[0])));
    path.remove_prefix(2);
  }
  // Only capacity decides whether a drive is there. A drive in no_disk still resolves, so that the
  // operations can answer not_ready rather than path_not_found.
  if (!capacity.count(d)) return std::nullopt;
  std::vector<std::string> parts;
  auto take = [&](std::string_view text) {
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find_first_of("\\/", at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view part = text.substr(at, end - at);
      at = end + 1;
      // Empty parts come from a leading, doubled or closing separator, so "c:/hv/" is the same as
      // "C:\HV".
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
        continue;
      }
      // Wildcards pass here because matching resolves its patterns too; writable_place has to
      // refuse them itself.
      const std::optional<std::string> name = dos::dos_name(part, true);
      if (!name) return false;
      parts.push_back(*name);
    }
    return true;
  };
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    auto current = directory.find(d);
    if (current != directory.end() && !take(current->second)) return std::nullopt;
  }
  if (!take(path)) return std::nullopt;
  std::string full = std::string(1, d) + ":\\";
  // The drive's text already ends in a backslash, so the first part gets none before it.
  for (size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  return full;
}

std::string MemoryDisk::full(std::string_view path) const {
  std::optional<std::string> f = resolve(path);
  if (!f) throw std::invalid_argument("DOS refuses the path " + std::string(path));
  return *f;
}

// Replaces a file that is there, even a read-only one, and does not look at the free space. A
// refused path throws in full before anything has changed.
void MemoryDisk::add_file(std::string_view path, std::string bytes, uint8_t attributes_byte) {
  const std::string f = full(path);
  files[f] = std::move(bytes);
  attributes[f] = attributes_byte;
  add_directories(parent_of(f));
}

void MemoryDisk::add_directories(std::string_view path) {
  // For C:\A\B this inserts C:\A\B, then C:\A, and stops at C:\, which is not listed.
  for (std::string dir = full(path); !is_root(dir); dir = parent_of(dir)) directories.insert(dir);
}

bool MemoryDisk::has(std::string_view path) const {
  const std::optional<std::string> f = resolve(path);
  return f && files.count(*f);
}

std::string MemoryDisk::content(std::string_view path) const {
  const std::optional<std::string> f = resolve(path);
  auto it = f ? files.find(*f) : files.end();
  return it == files.end() ? "" : it->second;
}

bool MemoryDisk::is_read_only(std::string_view path) const {
  const std::optional<std::string> f = resolve(path);
  auto it = f ? attributes.find(*f) : attributes.end();
  return it != attributes.end() && (it->second & dos::attr::read_only);
}

void MemoryDisk::set_read_only(std::string_view path, bool on) {
  // A file without an attribute byte gets one here, starting from zero.
  uint8_t& a = attributes[full(path)];
  a = on ? a | dos::attr::read_only : a & ~dos::attr::read_only;
}

bool MemoryDisk::directory_exists(std::string_view path) const {
  const std::optional<std::string> f = resolve(path);
  return f && (is_root(*f) || directories.count(*f));
}

int64_t MemoryDisk::used_bytes(char drive_letter) const {
  int64_t used = 0;
  for (const auto& [path, bytes] : files) {
    if (path[0] == drive_letter) used += static_cast<int64_t>(bytes.size());
  }
  return used;
}

std::optional<int64_t> MemoryDisk::free_bytes(char drive_letter) const {
  auto it = capacity.find(drive_letter);
  if (it == capacity.end() || no_disk.count(drive_letter)) return std::nullopt;
  // add_file can fill a drive beyond its capacity: with 10 bytes of capacity and 12 in files, this
  // gives 0 and not -2.
  return std::max<int64_t>(0, it->second - used_bytes(drive_letter));
}

// ---------------------------------------------------------------- handles

int MemoryDisk::add_handle(std::string path, Access access) {
  // Numbers only count up, so a closed handle stays invalid and is not mistaken for a later one.
  handles_[next_handle_] = Open{std::move(path), access, 0};
  return next_handle_++;
}

// The full path of a file that may be created or emptied at `path`: its directory is
// there, its drive ready, and no directory or device bears its name.
dos::Result<std::string> MemoryDisk::writable_place(std::string_view path) const {
  const std::optional<std::string> f = resolve(path);
  if (!f || is_root(*f) || dos::has_wildcards(dos::file_part(*f)))
    return dos::Error::path_not_found;
  // Readiness is checked before the directory, so a drive without its disk answers not_ready even
  // for a directory that is not there.
  if (no_disk.count((*f)[0])) return dos::Error::not_ready;
  if (!directory_exists(parent_of(*f))) return dos::Error::path_not_found;
  if (directories.count(*f)) return dos::Error::access_denied;
  return *f;
}

dos::Result<int> MemoryDisk::open(std::string_view path, Access access) {
  // The device check comes before the path is resolved, so a device opens under a missing
  // directory or on a drive without its disk. The empty path marks the handle as a device's for
  // read, write, seek_end and size.
  if (dos::device_name(dos::file_part(path))) return add_handle("", access);
  const std::optional<std::string> f = resolve(path);
  if (!f) return dos::Error::path_not_found;
  if (no_disk.count((*f)[0])) return dos::Error::not_ready;
  if (!files.count(*f)) {
    // DOS tells the two cases apart: the directory is there but not the file, or the directory
    // itself is missing.
    return directory_exists(parent_of(*f)) ? dos::Error::file_not_found
                                           : dos::Error::path_not_found;
  }
  if (access != Access::read && is_read_only(*f)) return dos::Error::access_denied;
  return add_handle(*f, access);
}

dos::Result<int> MemoryDisk::create(std::string_view path) {
  if (dos::device_name(dos::file_part(path))) return add_handle("", Access::read_write);
  const dos::Result<std::string> f = writable_place(path);
  if (!f) return f.error();
  if (files.count(*f) && is_read_only(*f)) return dos::Error::access_denied;
  files[*f].clear();
  // An emptied file loses its earlier attributes, such as hidden, and keeps the archive bit alone.
  attributes[*f] = dos::attr::archive;
  return add_handle(*f, Access::read_write);
}

dos::Result<int> MemoryDisk::create_new(std::string_view path) {
  if (dos::device_name(dos::file_part(path))) return dos::Error::file_exists;
  const dos::Result<std::string> f = writable_place(path);
  if (!f) return f.error();
  if (files.count(*f)) return dos::Error::file_exists;
  return create(*f);
}

dos::Result<uint32_t> MemoryDisk::read(int handle, void* buffer, uint32_t count) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::Error::invalid_handle;
  Open& o = it->second;
  if (o.access == Access::write) return dos::Error::access_denied;
  if (o.path.empty()) return 0u;
  const std::string& bytes = files[o.path];
  // The inner min keeps the unsigned subtraction from wrapping when the position is past the end.
  // With 10 bytes, position 8 and a count of 5, n is 2.
  const size_t n = std::min<size_t>(count, bytes.size() - std::min(bytes.size(), o.position));
  std::memcpy(buffer, bytes.data() + o.position, n);
  o.position += n;
  return static_cast<uint32_t>(n);
}

dos::Result<uint32_t> MemoryDisk::write(int handle, std::string_view bytes) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::Error::invalid_handle;
  Open& o = it->second;
  if (o.access == Access::read) return dos::Error::access_denied;
  if (o.path.empty()) return static_cast<uint32_t>(bytes.size());
  std::string& file = files[o.path];
  // Another handle may have emptied the file since, leaving this position past its end. The gap is
  // filled with zero bytes, and the subtraction below relies on the position being within the
  // file.
  if (o.position > file.size()) file.resize(o.position);
  // Bytes written over the file's own take no room; only what it grows by does.
  const size_t over = std::min(bytes.size(), file.size() - o.position);
  const int64_t room = free_bytes(o.path[0]).value_or(0);
  // With a 4-byte file, position 2, 5 bytes to write and 1 byte free, over is 2 and growth is held
  // to 1, so n is 3 and the file ends at 5 bytes. A short count is the only sign of a full drive;
  // no error is returned.
  const size_t n = over + static_cast<size_t>(std::clamp<int64_t>(
                              room, 0, static_cast<int64_t>(bytes.size() - over)));
  file.replace(o.position, std::min(n, file.size() - o.position), bytes.substr(0, n));
  o.position += n;
  return static_cast<uint32_t>(n);
}

dos::Result<uint64_t> MemoryDisk::seek_end(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::Error::invalid_handle;
  it->second.position = it->second.path.empty() ? 0 : files[it->second.path].size();
  return uint64_t{it->second.position};
}

dos::Result<uint64_t> MemoryDisk::size(int handle) const {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::Error::invalid_handle;
  if (it->second.path.empty()) return uint64_t{0};
  auto file = files.find(it->second.path);
  return uint64_t{file == files.end() ? 0 : file->second.size()};
}

dos::Error MemoryDisk::close(int handle) {
  return handles_.erase(handle) ? dos::Error::none : dos::Error::invalid_handle;
}

// ---------------------------------------------------------------- names

dos::Error MemoryDisk::remove(std::string_view path) {
  const std::optional<std::string> f = resolve(path);
  if (!f) return dos::Error::path_not_found;
  if (!files.count(*f)) {
    return directory_exists(parent_of(*f)) ? dos::Error::file_not_found
                                           : dos::Error::path_not_found;
  }
  if (is_read_only(*f)) return dos::Error::access_denied;
  files.erase(*f);
  // Otherwise a later file put straight into `files` under this name would take over the old
  // attributes.
  attributes.erase(*f);
  return dos::Error::none;
}

// The order of the checks decides the error: a missing source comes first, then a bad target, then
// another drive, and only then a target that exists. A read-only file may be renamed.
dos::Error MemoryDisk::rename(std::string_view from, std::string_view to) {
  const std::optional<std::string> f = resolve(from);
  if (!f) return dos::Error::path_not_found;
  if (!files.count(*f)) return dos::Error::file_not_found;
  const dos::Result<std::string> t = writable_place(to);
  if (!t) return t.error();
  if ((*f)[0] != (*t)[0]) return dos::Error::not_same_device;
  // Must come before the next check, which would find the file itself and refuse a rename to its
  // own name.
  if (*t == *f) return dos::Error::none;
  if (files.count(*t)) return dos::Error::access_denied;
  files[*t] = std::move(files[*f]);
  files.erase(*f);
  auto a = attributes.find(*f);
  if (a != attributes.end()) {
    attributes[*t] = a->second;
    attributes.erase(*f);
  }
  return dos::Error::none;
}

dos::Error MemoryDisk::make_directory(std::string_view path) {
  const dos::Result<std::string> f = writable_place(path);
  if (!f) return f.error();
  if (files.count(*f)) return dos::Error::access_denied;
  directories.insert(*f);
  return dos::Error::none;
}

dos::Error MemoryDisk::remove_directory(std::string_view path) {
  const std::optional<std::string> f = resolve(path);
  if (!f || !directories.count(*f)) return dos::Error::path_not_found;
  // The closing backslash keeps C:\GAMES\X from counting as something inside C:\GAME.
  const std::string below = *f + "\\";
  const bool empty =
      std::none_of(files.begin(), files.end(),
                   [&](const auto& file) { return file.first.starts_with(below); }) &&
      std::none_of(directories.begin(), directories.end(),
                   [&](const std::string& d) { return d.starts_with(below); });
  // Comes before the current directory check, so a current directory that still holds something
  // answers access_denied.
  if (!empty) return dos::Error::access_denied;
  if (directory.at((*f)[0]) == f->substr(2)) return dos::Error::current_directory;
  directories.erase(*f);
  return dos::Error::none;
}

dos::Error MemoryDisk::change_directory(std::string_view path) {
  const std::optional<std::string> f = resolve(path);
  if (!f || !directory_exists(*f)) return dos::Error::path_not_found;
  // Drops the drive and colon: "C:\HV" is kept as "\HV" and a root as "\", the form where and
  // remove_directory expect.
  directory[(*f)[0]] = f->substr(2);
  return dos::Error::none;
}

std::string MemoryDisk::where() const {
  return std::string(1, drive) + ":" + directory.at(drive);
}

// ---------------------------------------------------------------- search

std::vector<std::string> MemoryDisk::matching(std::string_view pattern) const {
  const std::optional<std::string> f = resolve(pattern);
  std::vector<std::string> found;
  if (!f || is_root(*f) || no_disk.count((*f)[0])) return found;
  const std::string folder = parent_of(*f);
  const std::string last = dos::file_part(*f);
  for (const auto& [path, bytes] : files) {
    if (parent_of(path) != folder || !dos::wildcard_match(last, dos::file_part(path))) continue;
    auto a = attributes.find(path);
    if (a != attributes.end() && (a->second & hidden_or_system)) continue;
    found.push_back(path);
  }
  return found;
}

std::vector<MemoryDisk::Entry> MemoryDisk::find(std::string_view pattern) const {
  std::vector<Entry> entries;
  for (const std::string& path : matching(pattern)) {
    auto a = attributes.find(path);
    // A file without an attribute byte is reported with 0.
    entries.push_back(Entry{dos::file_part(path), static_cast<int64_t>(files.at(path).size()),
                            a == attributes.end() ? uint8_t{0} : a->second});
  }
  return entries;
}

}  // namespace hvtest
