#include "host/session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

namespace {

SessionState& private_state() {
  static SessionState state = [] {
    SessionState s{};
    detail::init_session_state(s, 3);
    return s;
  }();
  return state;
}

SessionState* mapped = nullptr;
std::string mapped_file;

SessionState* map_fd(int fd) {
  void* p = mmap(nullptr, sizeof(SessionState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<SessionState*>(p);
}

}  // namespace

SessionState& session() {
  return mapped ? *mapped : private_state();
}

namespace detail {

void init_session_state(SessionState& s, uint8_t video_mode) {
  std::memset(&s, 0, sizeof s);
  s.magic = session_magic;
  s.version = session_version;
  s.current_drive = 2;
  for (auto& d : s.current_dir) std::strcpy(d, "\\");
  s.video_mode = video_mode;
  s.last_attribute_drawn = 0x07;
  for (auto& row : s.cells)
    for (auto& cell : row) cell = 0x0720;
}

Result<void, std::string> create_session(const std::string& file, uint8_t video_mode) {
  std::string con = file + ".con";
  int cfd = ::open(con.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (cfd < 0) return "cannot create " + con + ": " + std::strerror(errno);
  struct stat cst {};
  fstat(cfd, &cst);
  ::close(cfd);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot create " + file + ": " + std::strerror(errno);
  // The file's blocks are taken now: a mapping with no space behind it would end the
  // session with SIGBUS at its first write once the host file system is full.
  if (int e = posix_fallocate(fd, 0, sizeof(SessionState)); e != 0) {
    ::close(fd);
    ::unlink(file.c_str());
    ::unlink(con.c_str());
    if (e == ENOSPC || e == EDQUOT)
      return "the host file system that holds the machine is full: no room for the session file " +
             file;
    return "cannot reserve room for " + file + ": " + std::strerror(e);
  }
  SessionState* s = map_fd(fd);
  ::close(fd);
  if (!s) return "cannot map " + file + ": " + std::strerror(errno);
  init_session_state(*s, video_mode);
  s->console_device = cst.st_dev;
  s->console_inode = cst.st_ino;
  mapped = s;
  mapped_file = file;
  return {};
}

bool attach_session(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(SessionState))) {
    ::close(fd);
    return false;
  }
  SessionState* s = map_fd(fd);
  ::close(fd);
  if (!s) return false;
  if (s->magic != session_magic || s->version != session_version) {
    munmap(s, sizeof(SessionState));
    return false;
  }
  mapped = s;
  mapped_file = file;
  return true;
}

const std::string& session_file() {
  return mapped_file;
}

void remove_session_files() {
  if (mapped_file.empty()) return;
  ::unlink(mapped_file.c_str());
  ::unlink((mapped_file + ".con").c_str());
}

}  // namespace detail
}  // namespace dos
