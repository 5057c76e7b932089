// The DOS calls that name a file: open and create (devices among them), unnamed
// files and their naming, rename, replace, remove, attributes and stamps by path, and
// the host file behind a DOS path.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "bios/keyboard.h"
#include "dos/dos_path.h"
#include "dos/drive.h"
#include "dos/file_services.h"
#include "dosrules/names.h"
#include "host/image_drive.h"
#include "host/machine.h"
#include "platform/dos.h"
#include "terminal/console.h"
#include "terminal/terminal.h"

namespace dos {

namespace file_services {

namespace {

int open_device(const std::string& device, Access access) {
  if (device == "CON") return detail::open_console_fd();
  int flags = O_CLOEXEC | (access == Access::read    ? O_RDONLY
                           : access == Access::write ? O_WRONLY
                                                     : O_RDWR);
  return ::open("/dev/null", flags);
}

// A device name as the last component, in a directory that exists.
Result<std::optional<std::string>> device_of(const Target& t) {
  if (t.path.components.empty()) return std::optional<std::string>{};
  auto dev = device_name(t.path.components.back());
  if (!dev) return std::optional<std::string>{};
  DrivePath dir(t.path.components.begin(), t.path.components.end() - 1);
  if (!dir.empty()) {
    auto e = t.drive->stat(dir);
    if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
  }
  return dev;
}

// Takes the host lock behind the deny_write sharing mode on a descriptor just opened
// for `host`: sharing_violation when another holds it; file_not_found when `host` no
// longer names the descriptor's file (another program put a new one in its place
// before the lock was ours), so that the caller opens the new one.
Error lock_deny_write(int fd, const std::string& host, bool just_made) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Error::sharing_violation;
    // A host file system without such locks: the file opens as it would without SHARE.
    return Error::none;
  }
  if (just_made) return Error::none;  // made exclusively: the name is this file's
  struct ::stat held, named;
  if (::fstat(fd, &held) != 0 || ::stat(host.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino)
    return Error::file_not_found;
  return Error::none;
}

// What opening a file does about its existence.
enum class Creation {
  open_existing,  // INT 21h/3Dh: the file must be there
  truncate,       // 3Ch: made, or emptied when it is there
  make_new,       // 5Bh: made; file_exists when it is there
};

// `add_archive`: a file made gets the archive bit besides `attributes`, as DOS gives it.
Result<Handle> open_file(std::string_view path, Access access, Creation creation,
                         uint8_t attributes, Share share = Share::compatible,
                         bool add_archive = true) {
  const bool creates = creation != Creation::open_existing;
  auto opened_device = [&](const std::string& device) -> Result<Handle> {
    int fd = open_device(device, creates ? Access::read_write : access);
    if (fd < 0) return Error::too_many_open_files;
    record_own(fd, HandleInfo{});
    return fd;
  };
  // A device named alone ("NUL", "con.txt") is found before any directory is looked
  // at: it needs no disk, so a floppy drive without one is not asked for.
  if (path.find_first_of("\\/:") == std::string_view::npos) {
    if (auto device = device_name(path)) return opened_device(*device);
  }
  auto t = target(path);
  if (!t) return t.error();
  auto dev = device_of(*t);
  if (!dev) return dev.error();
  if (*dev) return opened_device(**dev);
  // The drive names the host file it opened: the path is walked once.
  std::string opened;
  Result<int> fd = creates ? t->drive->create(t->path.components, attributes,
                                              creation == Creation::make_new, &opened, add_archive)
                           : t->drive->open(t->path.components, access, &opened);
  if (!fd) return fd.error();
  std::optional<std::string> host;
  if (!opened.empty()) host = std::move(opened);
  for (int tries = 0; share == Share::deny_write; ++tries) {
    // A file inside a disk image is a copy of this process's own: the image's lock
    // orders the processes' changes, and no other holds this copy.
    const bool image = dynamic_cast<ImageDrive*>(t->drive) != nullptr;
    Error e = host    ? lock_deny_write(*fd, *host, creation == Creation::make_new && tries == 0)
              : image ? Error::none
                      : Error::access_denied;
    if (e == Error::none) break;
    ::close(*fd);
    if (e != Error::file_not_found || tries == 8) return e;
    fd = t->drive->open(t->path.components, access);
    if (!fd) return fd.error();
    host = t->drive->host_path(t->path.components);
  }
  HandleInfo info;
  info.drive = t->drive;
  info.host_file = host.value_or("");
  info.archive_done = creates;
  info.may_read_ahead = !creates && access == Access::read;
  info.may_gather = creates || access != Access::read;
  // The drive opens a file it makes for reading and writing, and one that is there as asked.
  info.flags = creates || access == Access::read_write ? O_RDWR
               : access == Access::write               ? O_WRONLY
                                                       : O_RDONLY;
  record_own(*fd, std::move(info), creates);
  return *fd;
}

}  // namespace

}  // namespace file_services

using namespace file_services;

// ---------------------------------------------------------------- files

Result<Handle> open(std::string_view path, Access access) {
  return open_file(path, access, Creation::open_existing, 0);
}

Result<Handle> create(std::string_view path, uint8_t attributes) {
  return open_file(path, Access::read_write, Creation::truncate, attributes);
}

Result<Handle> create_new(std::string_view path, uint8_t attributes) {
  return open_file(path, Access::read_write, Creation::make_new, attributes);
}

Result<Handle> open(std::string_view path, Access access, Share share) {
  return open_file(path, access, Creation::open_existing, 0, share);
}

Result<Handle> create_new(std::string_view path, uint8_t attributes, Share share) {
  return open_file(path, Access::read_write, Creation::make_new, attributes, share);
}

Result<FileStamp> file_stamp(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  auto dev = device_of(*t);
  if (!dev) return dev.error();
  if (*dev) return Error::access_denied;
  return t->drive->stamp(t->path.components);
}

Error remove(std::string_view path) {
  drop_read_aheads();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  if (device_name(t->path.components.back())) return Error::access_denied;
  return t->drive->remove(t->path.components);
}

Result<bool> remove_unchanged(std::string_view path, const FileStamp& stamp) {
  drop_read_aheads();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  if (device_name(t->path.components.back())) return Error::access_denied;
  return t->drive->remove_unchanged(t->path.components, stamp);
}

namespace {

// A device is no file to rename, and no file may take a device's name (REN A.TXT CON
// would make a file that DOS can never open again).
Error no_device_involved(const DosPath& from, const DosPath& to) {
  if (!from.components.empty() && device_name(from.components.back())) return Error::file_not_found;
  if (!to.components.empty() && device_name(to.components.back())) return Error::access_denied;
  return Error::none;
}

}  // namespace

Result<Handle> create_unnamed(std::string_view dir, uint8_t attributes) {
  auto t = target(dir);
  if (!t) return t.error();
  auto fd = t->drive->create_unnamed(t->path.components, attributes);
  if (!fd) return fd.error();
  HandleInfo info;
  info.drive = t->drive;
  info.archive_done = true;  // its attributes are the ones given
  // Its writes go to the host as they come (no gathering): the file is named while open.
  info.may_gather = false;
  info.flags = O_RDWR;
  record_own(*fd, std::move(info));
  return *fd;
}

Error give_name(Handle h, std::string_view path) {
  // Named only with every byte written on the host.
  if (!settle_handle(h, false)) return Error::write_fault;
  drop_read_aheads();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::access_denied;
  {
    std::lock_guard<std::mutex> g(handles_lock);
    auto it = handles.find(h);
    if (it == handles.end() || !it->second.own) return Error::invalid_handle;
    if (it->second.drive != t->drive) return Error::not_same_device;
  }
  if (device_name(t->path.components.back())) return Error::access_denied;
  return t->drive->link_unnamed(h, t->path.components);
}

Error rename(std::string_view from, std::string_view to) {
  drop_read_aheads();
  auto f = target(from);
  if (!f) return f.error();
  auto t = resolve_path(to, current_drive(), current_dir_of, false, max_drives);
  if (!t) return t.error();
  if (t->drive != f->path.drive) return Error::not_same_device;
  if (Error e = no_device_involved(f->path, *t); e != Error::none) return e;
  return f->drive->rename(f->path.components, t->components);
}

Error replace(std::string_view from, std::string_view to) {
  drop_read_aheads();
  auto f = target(from);
  if (!f) return f.error();
  auto t = resolve_path(to, current_drive(), current_dir_of, false, max_drives);
  if (!t) return t.error();
  if (t->drive != f->path.drive) return Error::not_same_device;
  if (Error e = no_device_involved(f->path, *t); e != Error::none) return e;
  return f->drive->replace(f->path.components, t->components);
}

Result<uint8_t> get_attributes(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  auto dev = device_of(*t);
  if (!dev) return dev.error();
  if (*dev) return uint8_t{0};
  return t->drive->get_attributes(t->path.components);
}

Error set_attributes(std::string_view path, uint8_t attributes) {
  auto t = target(path);
  if (!t) return t.error();
  return t->drive->set_attributes(t->path.components, attributes);
}

namespace detail {

// A new file with deny_write and exactly `attributes` (the temporaries of the archivers).
// Where the drive can make a file without a name, it is made so, locked, and only then
// named: a run that looks for the temporaries a killed run left (a named one that no
// one holds) never finds this one between its making and its lock, and removes it.
Result<Handle> create_new_exact(std::string_view path, uint8_t attributes) {
  auto t = target(path);
  if (!t) return t.error();
  const DrivePath& name = t->path.components;
  if (!name.empty() && !device_name(name.back())) {
    auto fd = t->drive->create_unnamed(DrivePath(name.begin(), name.end() - 1), attributes);
    if (fd) {
      // Unnamed, the file is seen by no one: the lock cannot be taken before this one.
      (void)::flock(*fd, LOCK_EX | LOCK_NB);
      if (Error e = t->drive->link_unnamed(*fd, name); e != Error::none) {
        ::close(*fd);
        return e;
      }
      HandleInfo info;
      info.drive = t->drive;
      info.host_file = t->drive->host_path(name).value_or("");
      info.archive_done = true;
      info.may_gather = true;
      info.flags = O_RDWR;
      record_own(*fd, std::move(info), true);
      return *fd;
    }
    if (fd.error() != Error::invalid_function) return fd.error();
  }
  return open_file(path, Access::read_write, Creation::make_new, attributes, Share::deny_write,
                   false);
}

}  // namespace detail

// ---------------------------------------------------------------- host access

std::optional<std::string> host_path(std::string_view path) {
  auto t = target(path);
  if (!t) return std::nullopt;
  // A device has no host file, and a host file named like one is not what DOS opens.
  if (!t->path.components.empty() && device_name(t->path.components.back())) return std::nullopt;
  return t->drive->host_path(t->path.components);
}

}  // namespace dos
