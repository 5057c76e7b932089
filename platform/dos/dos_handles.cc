// The DOS handles: what the file services know of each descriptor, and the calls on an
// open handle (read, write, seek, close, commit, size, duplicates, times, attributes).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bios/keyboard.h"
#include "dos/drive.h"
#include "dos/file_services.h"
#include "host/machine.h"
#include "platform/dos.h"
#include "terminal/console.h"
#include "terminal/terminal.h"

namespace dos {

namespace file_services {

namespace {

HandleView view_of(const HandleInfo& info) {
  HandleView v;
  v.drive = info.drive;
  v.archive_done = info.archive_done;
  v.console = info.console;
  v.regular = info.regular;
  v.flags = info.flags;
  v.read_ahead = info.own && info.regular && info.may_read_ahead;
  // A floppy's free space is counted write by write, so its writes go through at once.
  v.gathers = info.own && info.regular && info.may_gather && info.flags >= 0 &&
              (info.flags & O_ACCMODE) != O_RDONLY && !(info.flags & O_APPEND) &&
              info.drive != nullptr && !info.drive->has_capacity();
  v.write_failed = info.write_failed;
  v.device = info.device;
  v.inode = info.inode;
  return v;
}

// Fills in what the host tells of a descriptor now. Flags already in the record (a
// file the drive opened, whose access mode is known) are kept.
void describe(HandleInfo& info, int fd, const struct ::stat& st) {
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.console = detail::is_console_stat(fd, st);
  info.regular = S_ISREG(st.st_mode);
  if (info.console)
    info.flags = O_RDWR;
  else if (info.flags < 0)
    info.flags = ::fcntl(fd, F_GETFL);
}

// A descriptor we did not open (inherited, such as a redirected standard output)
// is looked up by its host path, so a floppy's capacity holds for it too. Takes
// machine_lock: called without handles_lock.
HandleInfo located(int fd, const struct ::stat& st) {
  HandleInfo info;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  char link[PATH_MAX];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return info;
  link[n] = 0;
  std::string host = link;
  std::string root, folder;
  {
    std::lock_guard<std::mutex> g(machine_lock);
    root = machine_held().real_folder;
    folder = machine_held().folder.string();
  }
  if (host.rfind(root + "/C/", 0) == 0) {
    info.drive = drive_at(folder + "/C", std::nullopt);
    info.host_file = host;
  }
  for (int drive : {drive_a, drive_b}) {
    std::string prefix = root + "/" + std::string(1, drive_letter(drive)) + "/";
    if (host.rfind(prefix, 0) != 0) continue;
    std::string rest = host.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    auto disk = inserted_disk(drive);
    if (!disk) continue;
    info.drive = drive_at(prefix + rest.substr(0, slash), geometry(disk->format));
    info.host_file = host;
  }
  return info;
}

// The record of a handle for one read or write. A handle of our own is answered
// from its record; the standard handles (shared with the parent and the children,
// and open to redirection) and descriptors we did not open are asked each time which
// file they stand for, and described again only when that changed (this program moves
// a standard handle only through force_duplicate and close, which keep the record
// true; the host's description of one file stays what it was).
// `st` is filled when the host was asked. None for a descriptor that is not open.
std::optional<HandleView> record_of(int fd, struct ::stat& st, bool& asked) {
  {
    std::lock_guard<std::mutex> g(handles_lock);
    auto it = handles.find(fd);
    if (fd > 2 && it != handles.end() && it->second.own) {
      asked = false;
      return view_of(it->second);
    }
    if (::fstat(fd, &st) != 0) return std::nullopt;
    asked = true;
    if (it != handles.end()) {
      HandleInfo& info = it->second;
      const bool described = info.inode != 0 && info.flags >= 0;
      if (info.inode == 0) {
        info.device = st.st_dev;
        info.inode = st.st_ino;
      }
      if (info.device == st.st_dev && info.inode == st.st_ino) {
        if (!described) describe(info, fd, st);
        return view_of(info);
      }
      handles.erase(it);  // the number now stands for another file
    }
  }
  HandleInfo info = located(fd, st);
  describe(info, fd, st);
  std::lock_guard<std::mutex> g(handles_lock);
  auto [it, fresh] = handles.try_emplace(fd, std::move(info));
  return view_of(it->second);  // another thread's record of the same file is as good
}

// Sets the archive bit of a handle's file on its first write (XCOPY /M and PKZIP
// find changed files by this bit).
void archive_written(int fd) {
  Drive* drive = nullptr;
  std::string host_file;
  {
    std::lock_guard<std::mutex> g(handles_lock);
    auto it = handles.find(fd);
    if (it == handles.end() || it->second.archive_done) return;
    it->second.archive_done = true;
    drive = it->second.drive;
    host_file = it->second.host_file;
  }
  if (drive != nullptr) drive->mark_archive(host_file);
}

}  // namespace

std::unordered_map<int, HandleInfo> handles;  // guarded by handles_lock
std::mutex handles_lock;

void forget_handles() {
  release_all_gathered();
  std::lock_guard<std::mutex> g(handles_lock);
  handles.clear();
}

void mark_write_failed(int fd) {
  std::lock_guard<std::mutex> g(handles_lock);
  auto it = handles.find(fd);
  if (it != handles.end()) it->second.write_failed = true;
}

// Keeps the record of a descriptor this program just opened.
// `emptied`: the open may have emptied an existing file, which a handle may have read
// ahead.
void record_own(int fd, HandleInfo info, bool emptied) {
  struct ::stat st;
  if (::fstat(fd, &st) != 0) return;
  if (emptied && S_ISREG(st.st_mode)) drop_read_aheads(st.st_dev, st.st_ino);
  describe(info, fd, st);
  info.own = fd > 2;
  std::lock_guard<std::mutex> g(handles_lock);
  handles[fd] = std::move(info);
}

}  // namespace file_services

using namespace file_services;

Result<uint32_t> read(Handle h, void* buffer, uint32_t count) {
  struct ::stat st;
  bool asked = false;
  auto info = record_of(h, st, asked);
  if (!info) return Error::invalid_handle;
  if (info->console) {
    int32_t n = detail::console_read(buffer, count);
    if (n < 0) return Error::read_fault;
    return static_cast<uint32_t>(n);
  }
  if (info->flags >= 0 && (info->flags & O_ACCMODE) == O_WRONLY) return Error::access_denied;
  if (info->regular && gathering.load() != 0) {
    settle_files(info->device, info->inode, h);  // other handles' writes to this file
    settle_handle(h, true);                      // the reads go on from the file pointer
  }
  const bool regular = info->regular;
  uint32_t done = 0;
  char* out = static_cast<char*>(buffer);
  // A read of 32 KiB or more goes to the host as it is: the host's cost of a read goes
  // with its bytes far more than with the number of reads (unlike a write's), and the
  // copy out of a read-ahead would cost more than the calls it saves.
  if (info->read_ahead && count < read_ahead_block / 4) {
    if (!read_ahead(h, *info, out, count, done)) return Error::read_fault;
    return done;
  }
  drop_read_ahead(h);
  while (done < count) {
    ssize_t n = ::read(h, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;
      return errno == EBADF ? Error::invalid_handle : Error::read_fault;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
    if (!regular) break;  // a pipe or terminal gives what it has
  }
  return done;
}

Result<uint32_t> write(Handle h, const void* buffer, uint32_t count) {
  struct ::stat st;
  bool asked = false;
  auto info = record_of(h, st, asked);
  if (!info) return Error::invalid_handle;
  if (info->console) {
    detail::console_write(std::string_view(static_cast<const char*>(buffer), count));
    return count;
  }
  const int mode = info->flags;
  if (mode < 0) return Error::invalid_handle;
  if ((mode & O_ACCMODE) == O_RDONLY) return Error::access_denied;
  if (info->regular) {
    drop_read_aheads(info->device, info->inode);
    settle_files(info->device, info->inode, h);  // other handles' writes to it come first
  }
  if (info->write_failed) return 0u;
  const char* in = static_cast<const char*>(buffer);
  if (info->gathers && count > 0) {
    uint32_t stored = gather(h, *info, in, count);
    if (stored > 0 && !info->archive_done) archive_written(h);
    return stored;
  }
  if (count == 0) settle_handle(h, true);  // the file ends where its gathered bytes end
  const bool capacity = info->drive && info->drive->has_capacity();
  // A floppy's room is checked and used in one step, so that threads writing at
  // once never store more than fits.
  std::unique_lock<std::mutex> space;
  if (info->regular && capacity) space = std::unique_lock<std::mutex>(info->drive->lock());
  if (info->regular && (count == 0 || capacity)) {
    // The file's size and pointer matter only here: ask for them now.
    if (!asked && ::fstat(h, &st) != 0) return Error::invalid_handle;
    // A shell's ">>" hands down an appending descriptor: it writes at the end.
    off_t pos = (mode & O_APPEND) ? st.st_size : ::lseek(h, 0, SEEK_CUR);
    if (pos < 0) return Error::invalid_handle;
    if (count == 0) {
      // A write of no bytes sets the file's end at the file pointer, as DOS does.
      if (::ftruncate(h, pos) != 0) return Error::access_denied;
      return 0;
    }
    count = static_cast<uint32_t>(info->drive->writable(static_cast<uint64_t>(st.st_size),
                                                        static_cast<uint64_t>(pos), count));
  }
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(h, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a full host disk: what was stored is the answer, as on DOS
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (space.owns_lock()) space.unlock();
  if (done > 0 && !info->archive_done && info->drive && info->regular) archive_written(h);
  return done;
}

Result<uint32_t> write(Handle h, std::string_view bytes) {
  return write(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Result<uint64_t> seek(Handle h, int64_t offset, Origin origin) {
  drop_read_ahead(h);
  settle_handle(h, true);
  if (origin == Origin::end) settle_file_of(h);  // the end of every handle's writes
  int whence = origin == Origin::start ? SEEK_SET : origin == Origin::current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(h, offset, whence);
  if (pos < 0) {
    if (errno == EBADF) return Error::invalid_handle;
    if (errno == ESPIPE) return uint64_t{0};
    return Error::invalid_function;
  }
  return static_cast<uint64_t>(pos);
}

Error close(Handle h) {
  drop_read_ahead(h);
  bool stored = settle_handle(h, true);
  Drive* drive = nullptr;
  {
    std::lock_guard<std::mutex> g(handles_lock);
    auto it = handles.find(h);
    if (it != handles.end()) {
      stored = stored && !it->second.write_failed;
      drive = it->second.drive;
      handles.erase(it);
    }
  }
  // A disk image takes the file back now.
  if (drive != nullptr && drive->closed(h) != Error::none) stored = false;
  if (::close(h) != 0) return Error::invalid_handle;
  return stored ? Error::none : Error::write_fault;
}

Error commit(Handle h) {
  if (::fcntl(h, F_GETFD) < 0) return Error::invalid_handle;
  settle_file_of(h);
  if (left_unstored(h)) return Error::write_fault;  // the host took fewer
  std::lock_guard<std::mutex> g(handles_lock);
  auto it = handles.find(h);
  return it != handles.end() && it->second.write_failed ? Error::write_fault : Error::none;
}

Result<uint64_t> file_size(Handle h) {
  struct ::stat st;
  if (::fstat(h, &st) != 0) return Error::invalid_handle;
  if (settle_files(st.st_dev, st.st_ino) && ::fstat(h, &st) != 0) return Error::invalid_handle;
  return static_cast<uint64_t>(st.st_size);
}

Result<Handle> duplicate(Handle h) {
  drop_read_ahead(h);
  settle_handle(h, true);
  int fd = ::fcntl(h, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return errno == EBADF ? Error::invalid_handle : Error::too_many_open_files;
  std::lock_guard<std::mutex> g(handles_lock);
  auto it = handles.find(h);
  if (it != handles.end()) {
    it->second.may_read_ahead = false;  // two handles move one file pointer now
    it->second.may_gather = false;
    handles[fd] = it->second;
  }
  return fd;
}

Error force_duplicate(Handle source, Handle target) {
  if (source == target) return Error::none;
  drop_read_ahead(source);
  drop_read_ahead(target);
  settle_handle(source, true);
  settle_handle(target, true);
  {
    // The handle that goes (a redirection put back) lets go of an image's file.
    Drive* drive = nullptr;
    {
      std::lock_guard<std::mutex> g(handles_lock);
      auto it = handles.find(target);
      if (it != handles.end()) drive = it->second.drive;
    }
    if (drive != nullptr) drive->closed(target);
  }
  // The standard handles stay inheritable; others are this program's own.
  int r = target <= 2 ? ::dup2(source, target) : ::dup3(source, target, O_CLOEXEC);
  if (r < 0) return Error::invalid_handle;
  if (target == 0) detail::forget_keyboard_kind();
  std::lock_guard<std::mutex> g(handles_lock);
  auto it = handles.find(source);
  if (it != handles.end()) {
    it->second.may_read_ahead = false;  // two handles move one file pointer now
    it->second.may_gather = false;
    HandleInfo copy = it->second;
    copy.own = copy.own && target > 2;  // a standard handle is shared with the children
    handles[target] = std::move(copy);
  } else {
    handles.erase(target);
  }
  return Error::none;
}

bool is_console(Handle h) {
  struct ::stat st;
  bool asked = false;
  auto info = record_of(h, st, asked);
  return info && info->console;
}

Result<DateTime> get_file_time(Handle h) {
  settle_file_of(h);
  struct ::stat st;
  if (::fstat(h, &st) != 0) return Error::invalid_handle;
  return DateTime::from_utc_ns(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
}

Error set_file_time(Handle h, const DateTime& t) {
  settle_file_of(h);  // no later write of gathered bytes moves the time again
  time_t when = static_cast<time_t>(t.to_utc_ns() / 1000000000);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  return ::futimens(h, times) == 0 ? Error::none : Error::invalid_handle;
}

namespace {
FileStamp stamp_of(const struct ::stat& st) {
  FileStamp s;
  s.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  s.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  s.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return s;
}
}  // namespace

Result<FileStamp> file_stamp(Handle h) {
  settle_file_of(h);
  struct ::stat st;
  if (::fstat(h, &st) != 0) return Error::invalid_handle;
  return stamp_of(st);
}

Error set_modified_time(Handle h, int64_t modified_ns) {
  settle_file_of(h);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  int64_t sec = modified_ns / 1000000000, ns = modified_ns % 1000000000;
  if (ns < 0) {
    ns += 1000000000;
    --sec;
  }
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(ns);
  return ::futimens(h, times) == 0 ? Error::none : Error::invalid_handle;
}

Error set_attributes(Handle h, uint8_t attributes) {
  settle_file_of(h);
  Drive* drive = nullptr;
  std::string host_file;
  {
    std::lock_guard<std::mutex> g(handles_lock);
    auto it = handles.find(h);
    if (it == handles.end() || !it->second.own || !it->second.regular) return Error::access_denied;
    drive = it->second.drive;
    host_file = it->second.host_file;
  }
  if (drive == nullptr || host_file.empty()) return Error::access_denied;
  return drive->set_open_attributes(h, host_file, attributes);
}

}  // namespace dos
