#include "host/image_drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace dos {

struct ImageDrive::Mounted {
  std::unique_ptr<DiskImage> image;
  std::unique_ptr<FatVolume> volume;
};

namespace {

DirEntry dir_entry(const FatEntry& e) {
  DirEntry d;
  d.name = e.name;
  d.attributes = e.attributes;
  d.size = e.attributes & attr::directory ? 0 : e.size;
  d.time = e.time;
  return d;
}

DateTime now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return DateTime::from_utc_ns(int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec);
}

int64_t mtime_ns(const struct ::stat& st) {
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

uint64_t clusters_of(uint64_t bytes, uint32_t cluster_bytes) {
  return (bytes + cluster_bytes - 1) / cluster_bytes;
}

Result<std::vector<uint8_t>> read_all(int fd) {
  struct ::stat st;
  if (::fstat(fd, &st) != 0) return Error::invalid_handle;
  std::vector<uint8_t> bytes(size_t(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error::read_fault;
    done += size_t(n);
  }
  return bytes;
}

uint64_t inode_of(int fd) {
  struct ::stat st;
  return ::fstat(fd, &st) == 0 ? uint64_t(st.st_ino) : 0;
}

}  // namespace

ImageDrive::Open* ImageDrive::record_of(int fd) {
  auto it = open_.find(inode_of(fd));
  return it == open_.end() ? nullptr : &it->second;
}

Result<int> ImageDrive::keep(int fd, Open o) {
  o.own_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (o.own_fd < 0) {
    ::close(fd);
    return Error::too_many_open_files;
  }
  open_[inode_of(fd)] = std::move(o);
  return fd;
}

namespace {

// Another descriptor of this process than `fd` and `own` on the memfd of `own`.
bool held_elsewhere(int fd, int own) {
  struct ::stat mine;
  if (::fstat(own, &mine) != 0) return false;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int n = std::atoi(e.path().filename().c_str());
    if (n == fd || n == own) continue;
    struct ::stat st;
    if (::fstat(n, &st) == 0 && st.st_ino == mine.st_ino && st.st_dev == mine.st_dev) return true;
  }
  return false;
}

}  // namespace

Result<ImageDrive::Mounted> ImageDrive::mount(bool change) {
  Mounted m;
  std::string why;
  m.image = open_image_file(image_path_, &why, change ? ImageHold::exclusive : ImageHold::shared);
  if (!m.image) return Error::not_ready;
  if (change && m.image->read_only()) return Error::write_protect;
  auto v = FatVolume::open(*m.image);
  if (!v) return Error::general_failure;
  m.volume = std::move(*v);
  return m;
}

Result<int> ImageDrive::contents_fd(const std::vector<uint8_t>& bytes, int64_t time_ns) {
  int fd = ::memfd_create("hvdos-image-file", MFD_CLOEXEC);
  if (fd < 0) return Error::too_many_open_files;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return Error::insufficient_memory;
    }
    done += size_t(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(time_ns / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = long(time_ns % 1000000000);
  ::futimens(fd, times);
  return fd;
}

Result<std::vector<DirEntry>> ImageDrive::list(const DrivePath& dir) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(false);
  if (!m) return m.error();
  auto entries = m->volume->list(dir);
  if (!entries) return entries.error();
  std::vector<DirEntry> out;
  for (auto& e : *entries) out.push_back(dir_entry(e));
  return out;
}

Result<DirEntry> ImageDrive::stat(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(false);
  if (!m) return m.error();
  auto e = m->volume->stat(path);
  if (!e) return e.error();
  return dir_entry(*e);
}

Result<FileStamp> ImageDrive::stamp(const DrivePath& path) {
  auto e = stat(path);
  if (!e) return e.error();
  FileStamp s;
  s.modified_ns = s.changed_ns = e->time.to_utc_ns();
  s.size = e->size;
  return s;
}

Result<int> ImageDrive::open(const DrivePath& path, Access access, std::string* host) {
  if (host) host->clear();
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(false);
  if (!m) return m.error();
  auto e = m->volume->stat(path);
  if (!e) return e.error();
  if (e->attributes & attr::directory) return Error::access_denied;
  bool writes = access != Access::read;
  if (writes && (e->attributes & attr::read_only)) return Error::access_denied;
  if (writes && m->image->read_only()) return Error::write_protect;
  auto bytes = m->volume->read(path);
  if (!bytes) return bytes.error();
  int64_t time_ns = e->time.to_utc_ns();
  auto fd = contents_fd(*bytes, time_ns);
  if (!fd) return fd.error();
  if (access == Access::read) {
    // A file only read is a read-only descriptor: nothing goes back.
    std::string proc = "/proc/self/fd/" + std::to_string(*fd);
    int ro = ::open(proc.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(*fd);
    if (ro < 0) return Error::too_many_open_files;
    return ro;
  }
  Open o;
  o.path = path;
  o.attributes = e->attributes;
  o.stamped_ns = time_ns;
  o.disk_clusters = clusters_of(e->size, m->volume->cluster_bytes());
  return keep(*fd, std::move(o));
}

Result<int> ImageDrive::create(const DrivePath& path, uint8_t attributes, bool exclusive,
                               std::string* host, bool add_archive) {
  if (host) host->clear();
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  uint8_t bits = uint8_t(attributes | (add_archive ? attr::archive : 0));
  DateTime time = now();
  // The file is there, empty, from the start, as DOS makes it.
  if (Error e = m->volume->write(path, {}, bits, time, exclusive); e != Error::none) return e;
  auto fd = contents_fd({}, time.to_utc_ns());
  if (!fd) return fd.error();
  Open o;
  o.path = path;
  o.attributes = bits;
  o.archive_on_write = false;
  o.stamped_ns = time.to_utc_ns();
  return keep(*fd, std::move(o));
}

Result<int> ImageDrive::create_unnamed(const DrivePath& dir, uint8_t attributes) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  if (!dir.empty()) {
    auto e = m->volume->stat(dir);
    if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
  }
  DateTime time = now();
  auto fd = contents_fd({}, time.to_utc_ns());
  if (!fd) return fd.error();
  Open o;
  o.attributes = attributes;
  o.archive_on_write = false;
  o.stamped_ns = time.to_utc_ns();
  return keep(*fd, std::move(o));
}

Error ImageDrive::link_unnamed(int fd, const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  Open* o = record_of(fd);
  if (o == nullptr || !o->path.empty()) return Error::invalid_handle;
  auto m = mount(true);
  if (!m) return m.error();
  if (auto e = m->volume->stat(path); e) return Error::file_exists;
  auto bytes = read_all(fd);
  if (!bytes) return bytes.error();
  struct ::stat st;
  if (::fstat(fd, &st) != 0) return Error::invalid_handle;
  // The whole file goes in under its name in one ordered write: nothing shows before.
  if (Error e =
          m->volume->write(path, *bytes, o->attributes, DateTime::from_utc_ns(mtime_ns(st)), true);
      e != Error::none)
    return e;
  o->path = path;
  o->stamped_ns = mtime_ns(st);
  o->disk_clusters = clusters_of(bytes->size(), m->volume->cluster_bytes());
  return Error::none;
}

Error ImageDrive::write_back(Open& o, FatVolume& v) {
  struct ::stat st;
  if (::fstat(o.own_fd, &st) != 0) return Error::invalid_handle;
  auto bytes = read_all(o.own_fd);
  if (!bytes) return bytes.error();
  // A program may write and then set the time the file had (COPY does), so the time
  // alone cannot tell: the contents are compared.
  if (mtime_ns(st) == o.stamped_ns) {
    auto stored = v.read(o.path);
    if (stored && *stored == *bytes) return Error::none;
  }
  if (o.archive_on_write) o.attributes |= attr::archive;
  // The entry may have changed meanwhile (ATTRIB on the open file): its read-only
  // bit does not stop the handle's own write, as on DOS, and stays.
  auto e = v.stat(o.path);
  uint8_t bits = o.attributes;
  if (e) bits = uint8_t((e->attributes & ~attr::archive) | (o.attributes & attr::archive));
  bool read_only = bits & attr::read_only;
  if (read_only && v.set_attributes(o.path, bits & ~attr::read_only) != Error::none)
    return Error::write_fault;
  Error w = v.write(o.path, *bytes, bits & ~attr::read_only, DateTime::from_utc_ns(mtime_ns(st)));
  if (read_only) v.set_attributes(o.path, bits);
  if (w != Error::none) return Error::write_fault;
  o.stamped_ns = mtime_ns(st);
  o.disk_clusters = clusters_of(bytes->size(), v.cluster_bytes());
  return Error::none;
}

Error ImageDrive::closed(int fd) {
  std::lock_guard<std::mutex> g(lock_);
  uint64_t inode = inode_of(fd);
  auto it = open_.find(inode);
  if (it == open_.end()) return Error::none;
  Open& o = it->second;
  Error e = Error::none;
  if (!o.path.empty() && !(o.attributes & attr::volume_label)) {
    auto m = mount(true);
    e = m ? write_back(o, *m->volume) : Error::write_fault;
  }
  // Kept while another handle (a duplicate, a redirected standard handle) holds it.
  if (!held_elsewhere(fd, o.own_fd)) {
    ::close(o.own_fd);
    open_.erase(it);
  }
  return e;
}

Error ImageDrive::remove(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  Error e = m->volume->remove(path);
  if (e == Error::none)
    for (auto& [inode, o] : open_)
      if (o.path == path) o.path.clear();  // its handles write nowhere now
  return e;
}

Result<bool> ImageDrive::remove_unchanged(const DrivePath& path, const FileStamp& stamp) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  auto e = m->volume->stat(path);
  if (!e) return e.error();
  FileStamp now_stamp;
  now_stamp.modified_ns = now_stamp.changed_ns = e->time.to_utc_ns();
  now_stamp.size = e->attributes & attr::directory ? 0 : e->size;
  if (!(now_stamp == stamp)) return false;
  Error r = m->volume->remove(path);
  if (r != Error::none) return r;
  for (auto& [inode, o] : open_)
    if (o.path == path) o.path.clear();
  return true;
}

Error ImageDrive::settle_open(const DrivePath& path, FatVolume& v) {
  for (auto& [inode, o] : open_)
    if (o.path == path)
      if (Error e = write_back(o, v); e != Error::none) return e;
  return Error::none;
}

void ImageDrive::moved(const DrivePath& from, const DrivePath& to) {
  for (auto& [inode, o] : open_)
    if (o.path == from) o.path = to;
}

// A file still open here (a temporary PKZIP writes, then puts in place of the old
// zipfile) is stored whole before its name moves, and its handle follows the name.
Error ImageDrive::rename(const DrivePath& from, const DrivePath& to) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  if (Error e = settle_open(from, *m->volume); e != Error::none) return e;
  Error e = m->volume->rename(from, to);
  if (e == Error::none) moved(from, to);
  return e;
}

Error ImageDrive::replace(const DrivePath& from, const DrivePath& to) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  if (Error e = settle_open(from, *m->volume); e != Error::none) return e;
  Error e = m->volume->replace(from, to);
  if (e == Error::none) {
    for (auto& [inode, o] : open_)
      if (o.path == to) o.path.clear();  // the old file is gone
    moved(from, to);
  }
  return e;
}

Error ImageDrive::make_directory(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  return m->volume->make_directory(path, now());
}

Error ImageDrive::remove_directory(const DrivePath& path) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  return m->volume->remove_directory(path);
}

Result<uint8_t> ImageDrive::get_attributes(const DrivePath& path) {
  auto e = stat(path);
  if (!e) return e.error();
  return e->attributes;
}

Error ImageDrive::set_attributes(const DrivePath& path, uint8_t attributes) {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(true);
  if (!m) return m.error();
  return m->volume->set_attributes(path, attributes);
}

Error ImageDrive::set_open_attributes(int fd, const std::string&, uint8_t attributes) {
  std::lock_guard<std::mutex> g(lock_);
  Open* o = record_of(fd);
  if (o == nullptr) return Error::invalid_handle;
  uint8_t ro = o->attributes & attr::read_only;
  o->attributes = uint8_t(ro | (attributes & (attr::hidden | attr::system | attr::archive)));
  o->archive_on_write = false;
  if (o->path.empty()) return Error::none;
  auto m = mount(true);
  if (!m) return m.error();
  return m->volume->set_attributes(o->path, o->attributes);
}

uint64_t ImageDrive::pending_clusters(uint32_t cluster_bytes) const {
  uint64_t n = 0;
  for (auto& [inode, o] : open_) {
    struct ::stat st;
    if (::fstat(o.own_fd, &st) != 0) continue;
    uint64_t now_clusters = clusters_of(uint64_t(st.st_size), cluster_bytes);
    if (now_clusters > o.disk_clusters) n += now_clusters - o.disk_clusters;
  }
  return n;
}

std::string ImageDrive::volume_label() {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(false);
  return m ? m->volume->label() : std::string();
}

Result<DiskFree> ImageDrive::disk_free() {
  std::lock_guard<std::mutex> g(lock_);
  auto m = mount(false);
  if (!m) return m.error();
  DiskFree d = m->volume->disk_free();
  uint64_t pending = pending_clusters(m->volume->cluster_bytes());
  d.free_clusters = pending >= d.free_clusters ? 0 : uint32_t(d.free_clusters - pending);
  return d;
}

// Called with lock_ held by the writer (see Drive::lock).
uint64_t ImageDrive::writable(uint64_t size, uint64_t offset, uint64_t count) {
  auto m = mount(false);
  if (!m) return 0;
  uint32_t cb = m->volume->cluster_bytes();
  uint64_t free = m->volume->free_clusters();
  uint64_t pending = pending_clusters(cb);
  uint64_t left = pending >= free ? 0 : free - pending;
  // The file's own last cluster has room up to its end; more takes whole clusters.
  uint64_t room_end = clusters_of(size, cb) * cb + left * cb;
  if (offset >= room_end) return 0;
  return std::min(count, room_end - offset);
}

}  // namespace dos
