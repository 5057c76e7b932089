// Read-ahead: a file read in small pieces is read from the host a block at a time.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dos/file_services.h"
#include "dos/process.h"
#include "platform/dos.h"

namespace dos {

namespace file_services {

// ---------------------------------------------------------------- read-ahead
//
// A file read in pieces of under 32 KiB is read from the host a block at a time, so a
// program that reads a record or a line at a time makes the host calls of one that
// reads 128 KiB. What was read ahead is given back (the host's file pointer
// set back to the DOS one) before the handle is moved, duplicated or closed, and
// forgotten when this program writes the file or makes it anew, renames or removes files, or
// starts another program, so nothing reads stale bytes that it could see changed.
struct ReadAhead {
  std::mutex lock;
  dev_t device = 0;
  ino_t inode = 0;
  // data[0, size) was read from the host, not yet all by DOS (made on the first fill
  // and not cleared: a small file's handle pays for no more than its bytes).
  std::unique_ptr<char[]> data;
  size_t size = 0;
  size_t next = 0;  // the DOS file pointer stands at data[next]
};
std::unordered_map<int, std::shared_ptr<ReadAhead>> read_aheads;  // guarded by read_ahead_lock
std::mutex read_ahead_lock;
std::atomic<size_t> read_ahead_count{0};

// With the buffer's lock held: the host's file pointer back where DOS's stands.
void give_back(int fd, ReadAhead& ra) {
  const size_t left = ra.size - ra.next;
  if (left > 0) ::lseek(fd, -static_cast<off_t>(left), SEEK_CUR);
  ra.size = 0;
  ra.next = 0;
}

void drop_read_ahead(int fd) {
  if (read_ahead_count == 0) return;
  std::shared_ptr<ReadAhead> ra;
  {
    std::lock_guard<std::mutex> g(read_ahead_lock);
    auto it = read_aheads.find(fd);
    if (it == read_aheads.end()) return;
    ra = std::move(it->second);
    read_aheads.erase(it);
    --read_ahead_count;
  }
  std::lock_guard<std::mutex> g(ra->lock);
  give_back(fd, *ra);
}

// Every read-ahead (of one file, when `inode` is given) given back.
void drop_read_aheads(dev_t device, ino_t inode) {
  if (read_ahead_count == 0) return;
  std::vector<std::pair<int, std::shared_ptr<ReadAhead>>> dropped;
  {
    std::lock_guard<std::mutex> g(read_ahead_lock);
    for (auto it = read_aheads.begin(); it != read_aheads.end();) {
      if (inode != 0 && (it->second->inode != inode || it->second->device != device)) {
        ++it;
        continue;
      }
      dropped.emplace_back(it->first, std::move(it->second));
      it = read_aheads.erase(it);
      --read_ahead_count;
    }
  }
  for (auto& [fd, ra] : dropped) {
    std::lock_guard<std::mutex> g(ra->lock);
    give_back(fd, *ra);
  }
}

// Reads through the handle's read-ahead; false when the host failed before any byte.
bool read_ahead(int fd, const HandleView& view, char* out, uint32_t count, uint32_t& done) {
  std::shared_ptr<ReadAhead> ra;
  {
    std::lock_guard<std::mutex> g(read_ahead_lock);
    auto& slot = read_aheads[fd];
    if (!slot) {
      slot = std::make_shared<ReadAhead>();
      slot->device = view.device;
      slot->inode = view.inode;
      ++read_ahead_count;
    }
    ra = slot;
  }
  std::lock_guard<std::mutex> g(ra->lock);
  done = 0;
  while (done < count) {
    if (ra->next < ra->size) {
      size_t n = std::min<size_t>(count - done, ra->size - ra->next);
      std::memcpy(out + done, ra->data.get() + ra->next, n);
      ra->next += n;
      done += static_cast<uint32_t>(n);
      continue;
    }
    if (!ra->data) ra->data.reset(new char[read_ahead_block]);
    ra->size = ra->next = 0;
    size_t got = 0;
    while (got < read_ahead_block) {
      ssize_t n = ::read(fd, ra->data.get() + got, read_ahead_block - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && got == 0) return done > 0;
        break;
      }
      got += static_cast<size_t>(n);
      // A short read that already holds what this call wants is not followed by
      // another (which would only find the file's end): the next call asks the host.
      if (done + got >= count) break;
    }
    ra->size = got;
    if (got == 0) break;  // the end of the file
  }
  return true;
}

}  // namespace file_services

using namespace file_services;

namespace detail {

// Before another program starts: it may change any file this one has read ahead.
void drop_read_ahead() {
  drop_read_aheads();
}

}  // namespace detail

}  // namespace dos
