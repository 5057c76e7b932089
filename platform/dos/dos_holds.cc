// Holds on names: one host lock file per name in <machine>/holds/, outside every
// drive, so no DOS program can see, remove or replace it. The lock (flock) belongs
// to a descriptor this process alone keeps open (close-on-exec: a child it starts
// gets none), so the host lets the hold go when the process ends, however it ends.
// The files stay: removing one would let a program lock a file no longer named,
// while the next locks a new one of the same name.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "dosrules/names.h"
#include "host/machine.h"
#include "platform/dos.h"

namespace dos {
namespace {

constexpr size_t max_hold_name = 64;

struct Held {
  int fd;     // the locked descriptor
  pid_t pid;  // the process that took it: a forked child shares the descriptor, not the hold
};
std::mutex holds_lock;
std::map<std::string, Held>& held() {
  static std::map<std::string, Held> holds;  // by lock file
  return holds;
}

// The lock file's host name: letters and digits as they are, every other byte as
// "%" and two hex digits, so that no name can be ".", "..", hold a "/" or meet
// another name's file.
std::string file_name_of(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

Error error_of_errno(int e) {
  switch (e) {
    case EROFS:
      return Error::write_protect;
    case EMFILE:
    case ENFILE:
      return Error::too_many_open_files;
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL:
      return Error::invalid_function;  // a file system that keeps no locks
    default:
      return Error::access_denied;
  }
}

}  // namespace

Error hold_name(std::string_view name) {
  if (name.empty() || name.size() > max_hold_name) return Error::invalid_data;
  const std::string key = dos_upper(name);
  const std::filesystem::path folder = machine_folder() / "holds";
  const std::string file = (folder / file_name_of(key)).string();
  std::lock_guard<std::mutex> g(holds_lock);
  if (auto it = held().find(file); it != held().end()) {
    if (it->second.pid == ::getpid()) return Error::none;
    held().erase(it);
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return error_of_errno(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? Error::sharing_violation : error_of_errno(e);
  }
  held()[file] = Held{fd, ::getpid()};
  return Error::none;
}

}  // namespace dos
