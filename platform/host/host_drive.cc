#include "host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "dosrules/names.h"

namespace dos {

namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";
// A file's read-only bit is its host write bit; a directory's is kept with the others,
// since DOS still makes files in a read-only directory and the host would not.
constexpr uint8_t stored_bits = attr::archive | attr::hidden | attr::system | attr::read_only;

std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return {};
  return buf;
}

std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Rewrites a bookkeeping file in one step; an empty list removes it.
void write_lines(const std::string& file, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    ::unlink(file.c_str());
    return;
  }
  // A name of this writer's own: another program may rewrite the same file at once.
  static std::atomic<unsigned> serial{0};
  std::string tmp = file + ".new" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  bool ok;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.close();
    ok = !out.fail();
  }
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) ::unlink(tmp.c_str());
}

std::string parent_of(const std::string& host_file) {
  return host_file.substr(0, host_file.rfind('/'));
}
std::string leaf_of(const std::string& host_file) {
  return host_file.substr(host_file.rfind('/') + 1);
}

DateTime dos_time_of(const struct timespec& t) {
  return DateTime::from_utc_ns(int64_t{t.tv_sec} * 1000000000 + t.tv_nsec);
}

Error error_of_errno(int e, Error missing = Error::file_not_found) {
  switch (e) {
    case ENOENT:
      return missing;
    case ENOTDIR:
      return Error::path_not_found;
    case EMFILE:
    case ENFILE:
      return Error::too_many_open_files;
    case EROFS:
      return Error::write_protect;
    case ENOSPC:
      return Error::access_denied;
    default:
      return Error::access_denied;
  }
}

}  // namespace

struct HostDrive::Found {
  enum Kind { missing, found, escapes } kind = missing;
  std::string host;       // the full host path (of the link's target when a link)
  std::string name_path;  // the full host path of the entry itself
  struct ::stat st {};
  // The directory holding the entry as the walk to it found it (stat, links followed):
  // the check of its index within the same call needs no stat of its own.
  struct ::stat dir_st {};
  bool dir_known = false;
};

struct HostDrive::Dir {
  std::string host;
  struct ::stat st {};
  bool known = false;  // st is set (the root is not looked at by the walk)
};

HostDrive::HostDrive(std::string root, std::optional<FloppyGeometry> floppy, AttributeStore store)
    : floppy_(floppy), store_(store) {
  std::string r = real_path(root);
  root_ = r.empty() ? root : r;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

HostDrive::Found HostDrive::lookup(const std::string& dir, const std::string& dos_name,
                                   const struct ::stat* dir_st) {
  Found f;
  if (dir_st != nullptr) {
    f.dir_st = *dir_st;
    f.dir_known = true;
  }
  auto check = [&](const std::string& host_name) {
    f.name_path = dir + "/" + host_name;
    struct ::stat lst;
    if (::lstat(f.name_path.c_str(), &lst) != 0) return false;
    if (S_ISLNK(lst.st_mode)) {
      std::string target = real_path(f.name_path);
      if (target.empty() || (target != root_ && target.rfind(root_ + "/", 0) != 0) ||
          ::stat(target.c_str(), &f.st) != 0) {
        f.kind = Found::escapes;
        return true;
      }
      f.host = target;
    } else {
      f.st = lst;
      f.host = f.name_path;
    }
    f.kind = (S_ISREG(f.st.st_mode) || S_ISDIR(f.st.st_mode)) ? Found::found : Found::escapes;
    return true;
  };
  const std::string exact = cp437_to_utf8(dos_name);
  auto missing = [&](const std::string& host_name) {
    Found m;
    m.name_path = dir + "/" + host_name;
    m.dir_st = f.dir_st;
    m.dir_known = f.dir_known;
    return m;
  };
  // A component that is no plain name (a caller's slip) leads nowhere.
  if (!DirectoryIndex::plain(exact)) {
    f.kind = Found::escapes;
    return f;
  }
  // A device's name is no file's, whatever the host holds.
  if (device_name(dos_name)) return missing(exact);
  // The name spelled as DOS spells it always shows as itself: one host call.
  if (check(exact)) return f;
  std::string host;
  {
    std::lock_guard<std::mutex> g(index_lock_);
    DirectoryIndex* index = index_held(dir, dir_st);
    if (index == nullptr) return missing(exact);
    const std::string* h = index->host_name(dos_name);
    if (h == nullptr) {
      // A remembered alias gives the host name back; the index read it from a file,
      // so it is checked once more before it makes a path.
      std::string back = index->new_host_name(dos_name);
      return missing(DirectoryIndex::plain(back) ? back : exact);
    }
    host = *h;
  }
  if (DirectoryIndex::plain(host) && check(host)) return f;
  return missing(exact);
}

DirectoryIndex* HostDrive::index_held(const std::string& dir, const struct ::stat* seen) {
  if (seen != nullptr) {
    // What this call's walk saw of the directory; when that no longer matches (a
    // change since, ours or the host's), the directory is looked at afresh.
    auto it = indexes_.find(dir);
    if (it != indexes_.end() && it->second->current(*seen)) return it->second.get();
  }
  struct ::stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    indexes_.erase(dir);
    return nullptr;
  }
  auto& slot = indexes_[dir];
  if (slot && slot->current(st)) return slot.get();
  if (!slot) slot = std::make_unique<DirectoryIndex>();
  if (!slot->load(dir, st)) {
    indexes_.erase(dir);
    return nullptr;
  }
  return slot.get();
}

const struct ::stat* HostDrive::seen_dir(const Found& f) {
  return f.dir_known ? &f.dir_st : nullptr;
}

// The index saw the change itself; only the times move on. A host change in the same
// instant would pass unseen, but the file systems of today give the next change after
// a stat a time of its own (multigrain time stamps), so the stats here part them.
void HostDrive::note_held(const std::string& dir, DirectoryIndex* index) {
  if (index == nullptr) return;
  struct ::stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    index->note(st);
  } else {
    indexes_.erase(dir);
  }
}

void HostDrive::forget_held(const std::string& dir) {
  for (auto it = indexes_.lower_bound(dir); it != indexes_.end();) {
    if (it->first != dir && it->first.rfind(dir + "/", 0) != 0) break;
    it = indexes_.erase(it);
  }
}

// Each component is looked at once (lstat, so that a link is seen as one); the last
// one's stat serves the check of its index.
Result<HostDrive::Dir> HostDrive::walk(const DrivePath& dir) {
  Dir d;
  d.host = root_;
  for (const auto& c : dir) {
    Found f = lookup(d.host, c, d.known ? &d.st : nullptr);
    if (f.kind != Found::found || !S_ISDIR(f.st.st_mode)) return Error::path_not_found;
    d.host = std::move(f.host);
    d.st = f.st;
    d.known = true;
  }
  return d;
}

Result<HostDrive::Found> HostDrive::find(const DrivePath& path) {
  if (path.empty()) {
    Found f;
    f.kind = Found::found;
    f.host = f.name_path = root_;
    if (::stat(root_.c_str(), &f.st) != 0) return Error::path_not_found;
    return f;
  }
  DrivePath dir(path.begin(), path.end() - 1);
  auto d = walk(dir);
  if (!d) return d.error();
  return lookup(d->host, path.back(), d->known ? &d->st : nullptr);
}

// `to` looked up for a call that has just found `from` as `f`: in the same directory
// (a temporary renamed into place), that directory's host path is the one just walked,
// so the walk is not made twice within the one call.
Result<HostDrive::Found> HostDrive::find_beside(const DrivePath& from, const Found& f,
                                                const DrivePath& to) {
  if (from.empty() || to.size() != from.size() ||
      !std::equal(from.begin(), from.end() - 1, to.begin()))
    return find(to);
  return lookup(parent_of(f.name_path), to.back(), f.dir_known ? &f.dir_st : nullptr);
}

uint8_t HostDrive::stored_attributes(const std::string& host_file) {
  if (store_ != AttributeStore::file) {
    char buf[32];
    ssize_t n = ::getxattr(host_file.c_str(), xattr_name, buf, sizeof buf - 1);
    if (n >= 0) {
      buf[n] = 0;
      return static_cast<uint8_t>(std::strtoul(buf, nullptr, 16) & stored_bits);
    }
    if (errno != ENOTSUP && errno != EOPNOTSUPP) {
      if (store_ == AttributeStore::extended_attribute || errno == ENODATA) return 0;
    }
  }
  // The fallback file: "hostname 0x20" per line.
  std::string leaf = leaf_of(host_file);
  for (const auto& l : read_lines(parent_of(host_file) + "/" + attribute_file)) {
    size_t sp = l.rfind(' ');
    if (sp != std::string::npos && l.substr(0, sp) == leaf)
      return static_cast<uint8_t>(std::strtoul(l.c_str() + sp + 1, nullptr, 16) & stored_bits);
  }
  return 0;
}

bool HostDrive::store_attributes(const std::string& host_file, uint8_t bits) {
  bits &= stored_bits;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", bits);
  if (store_ != AttributeStore::file) {
    if (::setxattr(host_file.c_str(), xattr_name, text, 4, 0) == 0) {
      xattrs_seen_ = true;
      return true;
    }
    if (store_ == AttributeStore::extended_attribute || (errno != ENOTSUP && errno != EOPNOTSUPP))
      return false;
    store_ = AttributeStore::file;  // this file system has none: keep them beside
  }
  std::string file = parent_of(host_file) + "/" + attribute_file;
  std::string leaf = leaf_of(host_file);
  std::vector<std::string> kept;
  for (auto& l : read_lines(file)) {
    size_t sp = l.rfind(' ');
    if (sp == std::string::npos || l.substr(0, sp) == leaf) continue;
    kept.push_back(l);
  }
  if (bits != 0) kept.push_back(leaf + " " + text);
  write_lines(file, kept);
  return true;
}

DirEntry HostDrive::entry_of(const std::string& dos_name, const std::string& host_file,
                             const struct ::stat& st) {
  DirEntry e;
  e.name = dos_name;
  e.attributes = stored_attributes(host_file);
  if (S_ISDIR(st.st_mode)) {
    e.attributes = static_cast<uint8_t>((e.attributes & ~attr::archive) | attr::directory);
  } else {
    e.size = static_cast<uint64_t>(st.st_size);
    e.attributes &= static_cast<uint8_t>(~attr::read_only);
    if ((st.st_mode & S_IWUSR) == 0) e.attributes |= attr::read_only;
  }
  e.time = dos_time_of(st.st_mtim);
  return e;
}

Result<std::vector<DirEntry>> HostDrive::list(const DrivePath& dir) {
  auto walked = walk(dir);
  if (!walked) return walked.error();
  const std::string* d = &walked->host;
  std::vector<DirectoryIndex::Entry> names;
  {
    std::lock_guard<std::mutex> g(index_lock_);
    DirectoryIndex* index = index_held(*d, walked->known ? &walked->st : nullptr);
    if (index == nullptr) return Error::path_not_found;
    names = index->entries();
  }
  struct Item {
    DirEntry entry;
    std::string host_name;
    uint64_t order;
    int64_t birth;
  };
  std::vector<Item> items;
  items.reserve(names.size());
  for (auto& n : names) {
    if (!DirectoryIndex::plain(n.host_name)) continue;
    std::string full = *d + "/" + n.host_name;
    struct ::stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    const int64_t birth = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    std::string target = full;
    if (S_ISLNK(st.st_mode)) {
      target = real_path(full);
      if (target.empty() || (target != root_ && target.rfind(root_ + "/", 0) != 0) ||
          ::stat(target.c_str(), &st) != 0)
        continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    Item it;
    it.entry = entry_of(n.dos_name, target, st);
    it.entry.host_link = target != full;
    it.host_name = std::move(n.host_name);
    it.order = n.order;
    it.birth = birth;
    items.push_back(std::move(it));
  }
  // Made through DOS: in the order made. Put there by the host: after those, oldest first.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.order == DirectoryIndex::none_made && a.birth != b.birth) return a.birth < b.birth;
    return a.host_name < b.host_name;
  });
  std::vector<DirEntry> out;
  out.reserve(items.size());
  for (auto& it : items) out.push_back(std::move(it.entry));
  return out;
}

Result<DirEntry> HostDrive::stat(const DrivePath& path) {
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes) return Error::access_denied;
  DirEntry e = entry_of(path.empty() ? "\\" : path.back(), f->host, f->st);
  e.host_link = f->host != f->name_path;
  return e;
}

Result<FileStamp> HostDrive::stamp(const DrivePath& path) {
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes) return Error::access_denied;
  FileStamp s;
  s.modified_ns = int64_t{f->st.st_mtim.tv_sec} * 1000000000 + f->st.st_mtim.tv_nsec;
  s.changed_ns = int64_t{f->st.st_ctim.tv_sec} * 1000000000 + f->st.st_ctim.tv_nsec;
  s.size = S_ISREG(f->st.st_mode) ? static_cast<uint64_t>(f->st.st_size) : 0;
  return s;
}

Result<uint8_t> HostDrive::get_attributes(const DrivePath& path) {
  auto e = stat(path);
  if (!e) return e.error();
  return e->attributes;
}

Result<int> HostDrive::open(const DrivePath& path, Access access, std::string* host) {
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes || S_ISDIR(f->st.st_mode)) return Error::access_denied;
  int flags = O_CLOEXEC;
  if (access == Access::read) {
    flags |= O_RDONLY;
  } else {
    // We may run as root: the write bit is checked here, as DOS checks read-only.
    if ((f->st.st_mode & S_IWUSR) == 0) return Error::access_denied;
    flags |= access == Access::write ? O_WRONLY : O_RDWR;
  }
  int fd = ::open(f->host.c_str(), flags);
  if (fd < 0) return error_of_errno(errno);
  if (host != nullptr) *host = f->host;
  return fd;
}

Error HostDrive::room_for_entry(const DrivePath& dir, const std::string& host_dir_path) {
  if (!floppy_) return Error::none;
  auto entries = list(dir);
  size_t count = entries ? entries->size() : 0;
  if (dir.empty()) {
    // The root directory is a fixed area: when its entries are used up, no more.
    return count >= floppy_->root_entries ? Error::access_denied : Error::none;
  }
  (void)host_dir_path;
  // A subdirectory grows by a cluster when its entries of 32 bytes fill the last one
  // ("." and ".." count): every 16 entries with 512-byte clusters.
  uint64_t per_cluster = floppy_->cluster_bytes() / 32;
  if ((count + 2) % per_cluster == 0 && used_clusters() >= floppy_->total_clusters)
    return Error::access_denied;
  return Error::none;
}

Result<int> HostDrive::create(const DrivePath& path, uint8_t attributes, bool exclusive,
                              std::string* host, bool add_archive) {
  const uint8_t bits = add_archive ? static_cast<uint8_t>(attributes | attr::archive) : attributes;
  std::lock_guard<std::mutex> g(lock_);
  if (path.empty()) return Error::access_denied;
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::escapes) return Error::access_denied;
  if (f->kind == Found::found) {
    if (exclusive) return Error::file_exists;
    if (S_ISDIR(f->st.st_mode) || (f->st.st_mode & S_IWUSR) == 0) return Error::access_denied;
    int fd = ::open(f->host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return error_of_errno(errno);
    store_attributes(f->host, bits);
    if (attributes & attr::read_only) ::fchmod(fd, f->st.st_mode & ~0222);
    if (host != nullptr) *host = f->host;
    return fd;
  }
  if (device_name(path.back())) return Error::access_denied;
  std::string dir = parent_of(f->name_path);
  DrivePath dir_path(path.begin(), path.end() - 1);
  if (Error e = room_for_entry(dir_path, dir); e != Error::none) return e;
  int fd;
  {
    std::lock_guard<std::mutex> ig(index_lock_);
    DirectoryIndex* index = index_held(dir, seen_dir(*f));
    fd = ::open(f->name_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return error_of_errno(errno, Error::path_not_found);
    if (index != nullptr) index->added(leaf_of(f->name_path), path.back());
    note_held(dir, index);
  }
  if ((bits & stored_bits) != 0 || store_ == AttributeStore::file || !xattrs_seen_)
    store_attributes(f->name_path, bits);
  if (attributes & attr::read_only) {
    struct ::stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~0222);
  }
  if (host != nullptr) *host = f->name_path;
  return fd;
}

// The host's unnamed files (O_TMPFILE). Not on a floppy disk, whose free clusters are
// counted from the files its directories show, nor where attributes are kept beside
// the files by name; nor on a host file system without them.
Result<int> HostDrive::create_unnamed(const DrivePath& dir, uint8_t attributes) {
  if (floppy_ || store_ == AttributeStore::file) return Error::invalid_function;
  attributes &= attr::hidden | attr::system | attr::archive;
  auto d = walk(dir);
  if (!d) return d.error();
  int fd = ::open(d->host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Error::invalid_function;
    return error_of_errno(errno, Error::path_not_found);
  }
  if (attributes != 0) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", attributes);
    if (::fsetxattr(fd, xattr_name, text, 4, 0) != 0) {
      const int e = errno;
      ::close(fd);
      return e == ENOTSUP || e == EOPNOTSUPP ? Error::invalid_function : Error::access_denied;
    }
  }
  return fd;
}

namespace {

// Gives the unnamed file of `fd` the host name `to`: by the descriptor itself where the
// host allows that (to the process that made the file, since Linux 6.10; to a
// privileged one always), else by the descriptor's name in /proc, which costs the walk
// of that name. 0 or the errno.
int link_descriptor(int fd, const std::string& to) {
  static std::atomic<bool> by_descriptor{true};
  const bool tried = by_descriptor;
  if (tried) {
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  if (tried) by_descriptor = false;  // this host names a descriptor's file through /proc only
  return 0;
}

Error link_error(int e) {
  if (e == EEXIST) return Error::file_exists;
  if (e == EXDEV) return Error::not_same_device;
  return error_of_errno(e, Error::path_not_found);
}

}  // namespace

Error HostDrive::link_unnamed(int fd, const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  if (path.empty() || device_name(path.back())) return Error::access_denied;
  DrivePath dir_path(path.begin(), path.end() - 1);
  if (!floppy_) {
    // The directory's index, current as this walk saw the directory, knows every host
    // name in it: a name it does not know is free, and the link itself is the check
    // of that (a host file made meanwhile under the name makes it fail, EEXIST).
    auto d = walk(dir_path);
    if (!d) return d.error();
    const std::string exact = cp437_to_utf8(path.back());
    std::lock_guard<std::mutex> ig(index_lock_);
    DirectoryIndex* index = index_held(d->host, d->known ? &d->st : nullptr);
    if (index != nullptr && DirectoryIndex::plain(exact) &&
        index->host_name(path.back()) == nullptr) {
      std::string back = index->new_host_name(path.back());
      std::string name = DirectoryIndex::plain(back) ? back : exact;
      if (int e = link_descriptor(fd, d->host + "/" + name); e != 0) return link_error(e);
      index->added(name, path.back());
      note_held(d->host, index);
      return Error::none;
    }
  }
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::found) return Error::file_exists;
  if (f->kind == Found::escapes) return Error::access_denied;
  const std::string dir = parent_of(f->name_path);
  if (Error e = room_for_entry(dir_path, dir); e != Error::none) return e;
  std::lock_guard<std::mutex> ig(index_lock_);
  DirectoryIndex* index = index_held(dir, seen_dir(*f));
  // A name taken meanwhile stays as it is.
  if (int e = link_descriptor(fd, f->name_path); e != 0) return link_error(e);
  if (index != nullptr) index->added(leaf_of(f->name_path), path.back());
  note_held(dir, index);
  return Error::none;
}

Error HostDrive::remove(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  auto r = remove_held(path, nullptr);
  return r ? Error::none : r.error();
}

Result<bool> HostDrive::remove_unchanged(const DrivePath& path, const FileStamp& stamp) {
  std::lock_guard<std::mutex> g(lock_);
  return remove_held(path, &stamp);
}

// The stamp is compared with what the walk to the file found, just before the unlink.
Result<bool> HostDrive::remove_held(const DrivePath& path, const FileStamp* stamp) {
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes || S_ISDIR(f->st.st_mode)) return Error::access_denied;
  if (stamp != nullptr) {
    FileStamp now;
    now.modified_ns = int64_t{f->st.st_mtim.tv_sec} * 1000000000 + f->st.st_mtim.tv_nsec;
    now.changed_ns = int64_t{f->st.st_ctim.tv_sec} * 1000000000 + f->st.st_ctim.tv_nsec;
    now.size = static_cast<uint64_t>(f->st.st_size);
    if (!(now == *stamp)) return false;
  }
  if ((f->st.st_mode & S_IWUSR) == 0) return Error::access_denied;
  if (store_ == AttributeStore::file) store_attributes(f->name_path, 0);
  const std::string dir = parent_of(f->name_path);
  std::lock_guard<std::mutex> ig(index_lock_);
  DirectoryIndex* index = index_held(dir, seen_dir(*f));
  if (::unlink(f->name_path.c_str()) != 0) return error_of_errno(errno);
  if (index != nullptr) index->removed(leaf_of(f->name_path), true);
  note_held(dir, index);
  return true;
}

Error HostDrive::rename(const DrivePath& from, const DrivePath& to) {
  std::lock_guard<std::mutex> g(lock_);
  return rename_held(from, to);
}

Error HostDrive::rename_held(const DrivePath& from, const DrivePath& to) {
  if (from.empty() || to.empty()) return Error::access_denied;
  auto f = find(from);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes || (f->st.st_mode & S_IWUSR) == 0) return Error::access_denied;
  auto t = find_beside(from, *f, to);
  if (!t) return t.error();
  if (t->kind != Found::missing) {
    // A name to itself is no change: the host name stays, also a long one behind its alias.
    if (t->kind == Found::found && t->name_path == f->name_path) return Error::none;
    // The same file under another host name that DOS reads alike is a plain rename.
    if (t->kind != Found::found || t->st.st_ino != f->st.st_ino || t->st.st_dev != f->st.st_dev)
      return Error::access_denied;
  }
  if (device_name(to.back())) return Error::access_denied;
  DrivePath to_dir(to.begin(), to.end() - 1);
  std::string from_dir = parent_of(f->name_path), dest_dir = parent_of(t->name_path);
  if (dest_dir != from_dir)
    if (Error e = room_for_entry(to_dir, dest_dir); e != Error::none) return e;
  uint8_t bits = store_ == AttributeStore::file ? stored_attributes(f->name_path) : 0;
  // A missing name may be a remembered alias: the file takes the host name back.
  std::string dest =
      t->kind == Found::missing ? t->name_path : dest_dir + "/" + cp437_to_utf8(to.back());
  {
    std::lock_guard<std::mutex> ig(index_lock_);
    DirectoryIndex* from_index = index_held(from_dir, seen_dir(*f));
    DirectoryIndex* dest_index =
        dest_dir == from_dir ? from_index : index_held(dest_dir, seen_dir(*t));
    if (dest == f->name_path) return Error::none;
    // DOS never renames over a file: one that another program made since the look
    // above stays, and the rename fails.
    if (::renameat2(AT_FDCWD, f->name_path.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) !=
        0) {
      if (errno == EEXIST) return Error::access_denied;
      if (errno != EINVAL && errno != ENOSYS) return error_of_errno(errno);
      if (::rename(f->name_path.c_str(), dest.c_str()) != 0) return error_of_errno(errno);
    }
    forget_held(f->name_path);  // a directory moved: what is below it has other paths now
    if (dest_dir == from_dir) {
      if (from_index != nullptr)
        from_index->renamed(leaf_of(f->name_path), leaf_of(dest), to.back());
    } else {
      if (from_index != nullptr) from_index->removed(leaf_of(f->name_path), false);
      if (dest_index != nullptr) dest_index->added(leaf_of(dest), to.back());
    }
    note_held(from_dir, from_index);
    if (dest_dir != from_dir) note_held(dest_dir, dest_index);
  }
  if (store_ == AttributeStore::file) {
    store_attributes(f->name_path, 0);
    store_attributes(dest, bits);
  }
  return Error::none;
}

Error HostDrive::replace(const DrivePath& from, const DrivePath& to) {
  std::lock_guard<std::mutex> g(lock_);
  if (from.empty() || to.empty()) return Error::access_denied;
  auto f = find(from);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes || S_ISDIR(f->st.st_mode)) return Error::access_denied;
  auto t = find_beside(from, *f, to);
  if (!t) return t.error();
  if (device_name(to.back())) return Error::access_denied;
  if (t->kind == Found::missing) return rename_held(from, to);
  if (t->kind == Found::escapes || S_ISDIR(t->st.st_mode) || (t->st.st_mode & S_IWUSR) == 0)
    return Error::access_denied;
  if (t->name_path == f->name_path) return Error::none;
  uint8_t bits = store_ == AttributeStore::file ? stored_attributes(f->name_path) : 0;
  // `to` keeps its host name and its place in the directory.
  {
    const std::string from_dir = parent_of(f->name_path), to_dir = parent_of(t->name_path);
    std::lock_guard<std::mutex> ig(index_lock_);
    DirectoryIndex* from_index = index_held(from_dir, seen_dir(*f));
    DirectoryIndex* to_index = to_dir == from_dir ? from_index : index_held(to_dir, seen_dir(*t));
    if (::rename(f->name_path.c_str(), t->name_path.c_str()) != 0) return error_of_errno(errno);
    if (from_index != nullptr) from_index->removed(leaf_of(f->name_path), false);
    note_held(from_dir, from_index);
    if (to_dir != from_dir) note_held(to_dir, to_index);
  }
  if (store_ == AttributeStore::file) {
    store_attributes(f->name_path, 0);
    store_attributes(t->name_path, bits);
  }
  return Error::none;
}

Error HostDrive::make_directory(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  if (path.empty()) return Error::access_denied;
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind != Found::missing || device_name(path.back())) return Error::access_denied;
  std::string dir = parent_of(f->name_path);
  DrivePath dir_path(path.begin(), path.end() - 1);
  if (Error e = room_for_entry(dir_path, dir); e != Error::none) return e;
  // A new directory takes a cluster of its own.
  if (floppy_ && used_clusters() >= floppy_->total_clusters) return Error::access_denied;
  std::lock_guard<std::mutex> ig(index_lock_);
  DirectoryIndex* index = index_held(dir, seen_dir(*f));
  if (::mkdir(f->name_path.c_str(), 0777) != 0) return error_of_errno(errno, Error::path_not_found);
  DirectoryIndex::take_back_aliases(dir, leaf_of(f->name_path));
  if (index != nullptr) index->added(leaf_of(f->name_path), path.back());
  note_held(dir, index);
  return Error::none;
}

Error HostDrive::remove_directory(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  if (path.empty()) return Error::access_denied;
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::path_not_found;
  if (f->kind == Found::escapes) return Error::access_denied;
  if (!S_ISDIR(f->st.st_mode)) return Error::path_not_found;
  auto entries = list(path);
  if (!entries || !entries->empty()) return Error::access_denied;
  const std::string dir = parent_of(f->name_path);
  {
    std::lock_guard<std::mutex> ig(index_lock_);
    DirectoryIndex* index = index_held(dir, seen_dir(*f));
    forget_held(f->host);
    DirectoryIndex::keep_aliases(dir, leaf_of(f->name_path));
    for (const char* own : {order_file, alias_file, DirectoryIndex::kept_file, attribute_file})
      ::unlink((f->host + "/" + own).c_str());
    if (::rmdir(f->name_path.c_str()) != 0) {
      DirectoryIndex::take_back_aliases(dir, leaf_of(f->name_path));
      note_held(dir, index);
      return Error::access_denied;
    }
    if (index != nullptr) index->removed(leaf_of(f->name_path), true);
    note_held(dir, index);
  }
  if (store_ == AttributeStore::file) store_attributes(f->name_path, 0);
  return Error::none;
}

Error HostDrive::set_attributes(const DrivePath& path, uint8_t attributes) {
  // ATTRIB hands back what it read, the directory bit included: that bit is not ours to set.
  if (attributes & attr::volume_label) return Error::access_denied;
  attributes &= attr::read_only | attr::hidden | attr::system | attr::archive;
  std::lock_guard<std::mutex> g(lock_);
  auto f = find(path);
  if (!f) return f.error();
  if (f->kind == Found::missing) return Error::file_not_found;
  if (f->kind == Found::escapes || path.empty()) return Error::access_denied;
  if (S_ISDIR(f->st.st_mode))
    return store_attributes(f->host, attributes) ? Error::none : Error::access_denied;
  mode_t mode = f->st.st_mode & 07777;
  mode_t want = (attributes & attr::read_only) ? (mode & ~0222) : (mode | S_IWUSR);
  // Without root, the extended attribute of a file can only be written while the
  // file is writable: store it before the write bit goes, after it comes back.
  if (want > mode && ::chmod(f->host.c_str(), want) != 0) return error_of_errno(errno);
  if (!store_attributes(f->host, attributes)) return Error::access_denied;
  if (want < mode && ::chmod(f->host.c_str(), want) != 0) return error_of_errno(errno);
  return Error::none;
}

Error HostDrive::set_open_attributes(int fd, const std::string& host_file, uint8_t attributes) {
  if (attributes & ~(attr::hidden | attr::system | attr::archive)) return Error::access_denied;
  std::lock_guard<std::mutex> g(lock_);
  if (store_ != AttributeStore::file) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", attributes);
    if (::fsetxattr(fd, xattr_name, text, 4, 0) == 0) return Error::none;
    if (store_ == AttributeStore::extended_attribute || (errno != ENOTSUP && errno != EOPNOTSUPP))
      return Error::access_denied;
  }
  // Kept beside, by name: the name the file was opened under.
  return store_attributes(host_file, attributes) ? Error::none : Error::access_denied;
}

void HostDrive::mark_archive(const std::string& host_file) {
  std::lock_guard<std::mutex> g(lock_);
  uint8_t bits = stored_attributes(host_file);
  if ((bits & attr::archive) == 0) store_attributes(host_file, bits | attr::archive);
}

uint32_t HostDrive::used_clusters() {
  if (!floppy_) return 0;
  uint64_t cluster = floppy_->cluster_bytes();
  uint64_t per_cluster = cluster / 32;  // directory entries of 32 bytes
  uint64_t used = 0;
  // Walks what DOS sees; a floppy holds few files, so this stays cheap.
  std::vector<std::pair<std::string, bool>> todo{{root_, true}};
  while (!todo.empty()) {
    auto [dir, is_root] = todo.back();
    todo.pop_back();
    DIR* h = ::opendir(dir.c_str());
    if (h == nullptr) continue;
    uint64_t entries = 0;
    while (struct dirent* e = ::readdir(h)) {
      std::string_view n = e->d_name;
      if (!DirectoryIndex::shown(n)) continue;
      std::string full = dir + "/" + std::string(n);
      struct ::stat st;
      if (::lstat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        ++entries;
        todo.emplace_back(full, false);
      } else if (S_ISREG(st.st_mode)) {
        ++entries;
        used += (static_cast<uint64_t>(st.st_size) + cluster - 1) / cluster;
      }
    }
    ::closedir(h);
    if (!is_root) used += std::max<uint64_t>(1, (entries + 2 + per_cluster - 1) / per_cluster);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX));
}

Result<DiskFree> HostDrive::disk_free() {
  DiskFree f;
  if (floppy_) {
    f.bytes_per_sector = floppy_->bytes_per_sector;
    f.sectors_per_cluster = floppy_->sectors_per_cluster;
    f.total_clusters = floppy_->total_clusters;
    uint32_t used = used_clusters();
    f.free_clusters = used >= f.total_clusters ? 0 : f.total_clusters - used;
    return f;
  }
  // The host's space in 32 KB clusters, no more than the 65535 clusters that DOS's
  // 16-bit answer can hold (2,147,450,880 bytes, below the signed 32-bit limit).
  struct ::statvfs vfs;
  if (::statvfs(root_.c_str(), &vfs) != 0) return Error::general_failure;
  constexpr uint64_t cluster = 32768;
  uint64_t free_bytes = uint64_t{vfs.f_bavail} * vfs.f_frsize;
  uint64_t total_bytes = uint64_t{vfs.f_blocks} * vfs.f_frsize;
  f.bytes_per_sector = 512;
  f.sectors_per_cluster = 64;
  f.free_clusters = static_cast<uint32_t>(std::min<uint64_t>(free_bytes / cluster, 65535));
  f.total_clusters = static_cast<uint32_t>(std::min<uint64_t>(total_bytes / cluster, 65535));
  return f;
}

uint64_t HostDrive::writable(uint64_t size, uint64_t offset, uint64_t count) {
  if (!floppy_ || count == 0) return count;
  uint64_t cluster = floppy_->cluster_bytes();
  uint64_t have = (size + cluster - 1) / cluster;
  uint64_t new_size = std::max(size, offset + count);
  uint64_t need = (new_size + cluster - 1) / cluster;
  if (need <= have) return count;
  uint64_t used = used_clusters();
  uint64_t free = used >= floppy_->total_clusters ? 0 : floppy_->total_clusters - used;
  if (need - have <= free) return count;
  uint64_t limit = (have + free) * cluster;  // the file may grow to this size
  if (limit <= offset) return 0;
  return std::min(count, limit - offset);
}

std::optional<std::string> HostDrive::host_path(const DrivePath& path) {
  auto f = find(path);
  if (!f || f->kind == Found::escapes) return std::nullopt;
  if (f->kind == Found::missing) return f->name_path;
  return f->host;
}

}  // namespace dos
