#include "fake_file_services.h"

#include <algorithm>
#include <cstring>

#include "dosrules/names.h"

std::string FakeFileServices::full(std::string_view path) const {
  std::string p = path.size() >= 2 && path[1] == ':' ? std::string(path)
                                                     : current_directory + std::string(path);
  return dos::dos_upper(p);
}

std::string FakeFileServices::content(std::string_view path) const {
  auto it = files.find(full(path));
  return it == files.end() ? std::string() : it->second;
}

void FakeFileServices::give_back(const std::string& path, uint64_t bytes) {
  auto it = free_bytes.find(path[0]);
  if (it != free_bytes.end()) it->second += bytes;
}

dos::Result<dos::Handle> FakeFileServices::open(std::string_view path, dos::Access access) {
  std::string p = full(path);
  if (!files.count(p)) return dos::Error::file_not_found;
  if (access != dos::Access::read && read_only.count(p)) return dos::Error::access_denied;
  open_[next_handle_] = OpenFile{p, access};
  return next_handle_++;
}

dos::Result<dos::Handle> FakeFileServices::create_new(std::string_view path) {
  std::string p = full(path);
  if (files.count(p)) return dos::Error::file_exists;
  files[p].clear();
  open_[next_handle_] = OpenFile{p, dos::Access::read_write};
  return next_handle_++;
}

dos::Result<uint32_t> FakeFileServices::read(dos::Handle h, void* buffer, uint32_t count) {
  auto it = open_.find(h);
  if (it == open_.end()) return dos::Error::invalid_handle;
  if (it->second.access == dos::Access::write) return dos::Error::access_denied;
  const std::string& bytes = files[it->second.path];
  size_t n = std::min<size_t>(count, bytes.size() - std::min(bytes.size(), it->second.position));
  std::memcpy(buffer, bytes.data() + it->second.position, n);
  it->second.position += n;
  return static_cast<uint32_t>(n);
}

dos::Result<uint32_t> FakeFileServices::write(dos::Handle h, std::string_view bytes) {
  auto it = open_.find(h);
  if (it == open_.end()) return dos::Error::invalid_handle;
  if (it->second.access == dos::Access::read) return dos::Error::access_denied;
  size_t n = bytes.size();
  auto room = free_bytes.find(it->second.path[0]);
  if (room != free_bytes.end()) {
    n = std::min<uint64_t>(n, room->second);
    room->second -= n;
  }
  std::string& file = files[it->second.path];
  file.replace(it->second.position, n, bytes.substr(0, n));
  it->second.position += n;
  return static_cast<uint32_t>(n);
}

dos::Error FakeFileServices::close(dos::Handle h) {
  return open_.erase(h) ? dos::Error::none : dos::Error::invalid_handle;
}

dos::Error FakeFileServices::remove(std::string_view path) {
  std::string p = full(path);
  if (!files.count(p)) return dos::Error::file_not_found;
  if (read_only.count(p)) return dos::Error::access_denied;
  give_back(p, files[p].size());
  files.erase(p);
  return dos::Error::none;
}

dos::Error FakeFileServices::replace(std::string_view from, std::string_view to) {
  std::string f = full(from), t = full(to);
  if (fail_replace) return dos::Error::access_denied;
  if (!files.count(f)) return dos::Error::file_not_found;
  if (f[0] != t[0]) return dos::Error::not_same_device;
  if (read_only.count(t)) return dos::Error::access_denied;
  if (files.count(t)) give_back(t, files[t].size());
  files[t] = std::move(files[f]);
  files.erase(f);
  return dos::Error::none;
}
