// Write-behind: a file written in small pieces reaches the host a block at a time.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bios/keyboard.h"
#include "dos/drive.h"
#include "dos/file_services.h"
#include "dos/process.h"
#include "platform/dos.h"
#include "terminal/console.h"

namespace dos {

namespace file_services {

// ---------------------------------------------------------------- write-behind
//
// A file written in pieces smaller than a block reaches the host a block at a time: the
// bytes of a handle's writes are gathered up to the next 256 KiB boundary of the file
// offset and go to the host there in one write, so 40960-byte writes from the start of
// a file become aligned 256 KiB host writes (the host's cost goes with the number of
// writes far more than with their size: its page cache takes a write in pieces sized
// by the write, and 40960-byte host writes of 1 GiB cost the kernel about a third
// more than 128 KiB ones, which cost about a tenth more than 256 KiB ones). A write
// that finds nothing gathered and reaches the boundary goes to the host straight from
// the caller's buffer.
//
// Only a handle this program opened for writing, on a regular file of a drive without
// a capacity of its own, never duplicated and not appending, gathers: a floppy's free
// space is counted write by write, and the standard handles are shared with others.
// The gathered bytes follow the host's file pointer of the handle. They go to the host
// before anything could see the file without them: before the handle is read, moved,
// duplicated, closed, committed or asked for its size, time or stamp, before its time
// or attributes are set (a later write would move the time again), before any other
// handle of the same file reads or writes, before every call that names a path or a drive
// (open, create, search, rename, remove, attributes, directories, free space: the mount
// of the call's drive writes them out, in dos_drives.cc), before another
// program starts, when the program ends, and from the handlers of the signals that end
// it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, Ctrl-C and Ctrl-Break without a handler of the
// program's own), and at the latest half a second after they were gathered: a thread of
// the program's own writes out the bytes of every slot that has kept them that long, so
// a program that computes and calls no DOS service, or one ended by SIGKILL (a crash, an
// out-of-memory kill, a power cut of the host a moment later), loses no more than the
// last moment's writes, as with DOS's own buffers.
//
// A full disk: bytes are gathered only against room the host file system still has
// beyond a reserve (the credit below), so a write that meets a full disk goes through
// at once and stores only what fits, as without gathering. Should the host still take
// fewer bytes later (another program filled the disk meanwhile), the call that gave
// them to the host says so: a write stores none of its own bytes and returns the count
// stored; the bytes left over are kept and tried again first by the next write (which
// stores nothing while they do not fit) and given up by the close, which then fails
// with write_fault. A search, or a look through another handle, leaves them for the
// handle's next write; a seek, read or duplicate of the handle itself (after which they
// could no longer follow its file pointer) gives them up and marks the handle: its later
// writes store nothing and its close fails. At the program's end, with no call left to
// fail, the screen says how many bytes were not stored.
//
// Threads: each slot has a lock of its own, taken by whichever thread writes or
// flushes the handle (the writing-out thread too, as settle_files does). The signal
// handler takes no lock: a slot's bytes, offset and
// length change only inside begin_change and end_change, and the handler freezes a slot
// (waiting briefly for a change under way on another thread) before it writes the
// bytes out with pwrite at their offset, the same bytes a flush under way writes.
constexpr uint32_t write_block = 256 * 1024;
constexpr int gather_slots = 64;
// The host file system's room that gathering leaves alone, and the most room taken at
// one look at it.
constexpr uint64_t kept_free = uint64_t{64} << 20;
constexpr uint64_t credit_grant = uint64_t{16} << 20;

enum : int { steady = 0, changing = 1, frozen = 2 };

struct Gathered {
  std::atomic<int> fd{-1};  // the handle gathering here; -1 for a free slot
  std::atomic<uint64_t> device{0};
  std::atomic<uint64_t> inode{0};
  std::mutex lock;                  // the program's threads; never the signal handler
  char* data = nullptr;             // write_block bytes, made on the first use and kept
  std::atomic<int64_t> offset{0};   // the file offset of data[0]
  std::atomic<uint32_t> length{0};  // bytes of data the host has not had yet
  std::atomic<int> state{steady};
  std::atomic<int64_t> since{0};  // when the oldest of the bytes kept came (steady clock, ns)
  bool stalled = false;           // the host took fewer than it was given: try again first
};
Gathered gathered[gather_slots];
std::atomic<int> gathering{0};   // slots in use: none, and each check is one load
std::atomic<int> slots_used{0};  // no slot at or past this one was ever taken
std::mutex take_lock;            // taking and freeing slots
thread_local Gathered* changing_here = nullptr;

void begin_change(Gathered& s) {
  int expected = steady;
  while (!s.state.compare_exchange_weak(expected, changing)) {
    // Frozen: a signal handler is writing the bytes out and the program ends.
    if (expected == frozen)
      for (;;) ::pause();
    expected = steady;
  }
  changing_here = &s;
}

void end_change(Gathered& s) {
  changing_here = nullptr;
  s.state.store(steady);
}

// Host writes of `a` then `b` until both are stored or the host takes no more; gives
// the bytes stored.
size_t write_both(int fd, const char* a, size_t a_size, const char* b, size_t b_size) {
  struct iovec v[2] = {{const_cast<char*>(a), a_size}, {const_cast<char*>(b), b_size}};
  int first = 0;
  size_t stored = 0;
  for (;;) {
    while (first < 2 && v[first].iov_len == 0) ++first;
    if (first == 2) break;
    ssize_t n = ::writev(fd, v + first, 2 - first);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stored += static_cast<size_t>(n);
    for (size_t left = static_cast<size_t>(n); left > 0 && first < 2;) {
      size_t step = std::min(left, v[first].iov_len);
      v[first].iov_base = static_cast<char*>(v[first].iov_base) + step;
      v[first].iov_len -= step;
      left -= step;
      if (v[first].iov_len == 0) ++first;
    }
  }
  return stored;
}

// With the slot's lock held: the bytes the host stored of `stored` (the gathered ones
// first) taken off the slot; what is left of the gathered ones stays, at the front.
void stored_off(Gathered& s, size_t stored) {
  const uint32_t length = s.length.load(std::memory_order_relaxed);
  const uint32_t own = static_cast<uint32_t>(std::min<size_t>(stored, length));
  begin_change(s);
  s.length.store(0);
  s.offset.store(s.offset.load(std::memory_order_relaxed) + static_cast<int64_t>(stored));
  if (own < length) {
    std::memmove(s.data, s.data + own, length - own);
    s.length.store(length - own);
  }
  end_change(s);
  s.stalled = own < length;
}

// With the slot's lock held: the gathered bytes to the host. False when some are left.
bool flush(Gathered& s, int fd) {
  const uint32_t length = s.length.load(std::memory_order_relaxed);
  if (length == 0) return true;
  stored_off(s, write_both(fd, s.data, length, nullptr, 0));
  return s.length.load(std::memory_order_relaxed) == 0;
}

// The room the host file system has beyond its reserve, taken a grant at a time, so
// that its free space is asked once per 16 MiB gathered.
std::mutex credit_lock;
uint64_t credit = 0;
dev_t credit_device = 0;

bool take_credit(int fd, dev_t device, uint32_t count) {
  std::lock_guard<std::mutex> g(credit_lock);
  if (device != credit_device) {
    credit = 0;
    credit_device = device;
  }
  if (credit >= count) {
    credit -= count;
    return true;
  }
  struct ::statvfs v;
  if (::fstatvfs(fd, &v) != 0) return false;
  const uint64_t room = uint64_t{v.f_bavail} * v.f_frsize;
  if (room < kept_free + count) {
    credit = 0;
    return false;
  }
  credit = std::min(credit_grant, room - kept_free) - count;
  return true;
}

// The slot of a handle, its lock held; none when the handle gathers nothing.
Gathered* slot_of(int fd, std::unique_lock<std::mutex>& held) {
  const int used = slots_used.load();
  for (int i = 0; i < used; ++i) {
    Gathered& s = gathered[i];
    if (s.fd.load() != fd) continue;
    held = std::unique_lock<std::mutex>(s.lock);
    if (s.fd.load() == fd) return &s;  // still this handle's
    held.unlock();
  }
  return nullptr;
}

void write_out_at_exit() {
  detail::write_out_gathered_at_end();
}

int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Bytes are kept at most this long, and looked at this often.
constexpr int64_t longest_kept_ns = 500'000'000;
constexpr auto look_every = std::chrono::milliseconds(100);

// The writing-out thread: bytes kept longer than longest_kept_ns go to the host, under
// the slot's lock. What the host will not take stays for the handle's next write or its
// close, as after a search. It takes no signal (the program's other threads take them)
// and is never joined: the program's end writes out what is left itself.
void write_out_old_bytes() {
  for (;;) {
    std::this_thread::sleep_for(look_every);
    if (gathering.load() == 0) continue;
    const int64_t now = steady_now_ns();
    const int used = slots_used.load();
    for (int i = 0; i < used; ++i) {
      Gathered& s = gathered[i];
      const int fd = s.fd.load();
      if (fd < 0 || s.length.load() == 0 || now - s.since.load() < longest_kept_ns) continue;
      std::lock_guard<std::mutex> g(s.lock);
      if (s.fd.load() != fd || s.length.load() == 0) continue;
      flush(s, fd);
    }
  }
}

void start_writing_out() {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread(write_out_old_bytes).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// A free slot for a handle, its lock held; none when every slot is in use.
Gathered* take_slot(int fd, const HandleView& view, std::unique_lock<std::mutex>& held) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] {
    std::atexit(write_out_at_exit);
    start_writing_out();
  });
  std::lock_guard<std::mutex> g(take_lock);
  if (Gathered* s = slot_of(fd, held)) return s;  // another thread took one meanwhile
  for (int i = 0; i < gather_slots; ++i) {
    Gathered& s = gathered[i];
    if (s.fd.load() >= 0) continue;
    std::unique_lock<std::mutex> lock(s.lock);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return nullptr;
    if (!s.data) s.data = new char[write_block];
    begin_change(s);
    s.length.store(0);
    s.offset.store(at);
    s.device.store(static_cast<uint64_t>(view.device));
    s.inode.store(static_cast<uint64_t>(view.inode));
    s.fd.store(fd);
    end_change(s);
    s.stalled = false;
    if (i >= slots_used.load()) slots_used.store(i + 1);
    ++gathering;
    held = std::move(lock);
    return &s;
  }
  return nullptr;
}

// With the slot's lock held: the slot freed, its bytes given to the host first. False
// when some could not be stored (they are given up).
bool free_slot(Gathered& s, int fd) {
  const bool stored = flush(s, fd);
  begin_change(s);
  s.length.store(0);
  s.fd.store(-1);
  end_change(s);
  s.stalled = false;
  --gathering;
  return stored;
}

// The handle's gathered bytes to the host; with `release`, its slot freed as well (the
// handle is about to be moved, read, duplicated or closed). A failure marks the handle
// when the bytes are given up. False on a failure.
bool settle_handle(int fd, bool release) {
  if (gathering.load() == 0) return true;
  std::unique_lock<std::mutex> held;
  Gathered* s = slot_of(fd, held);
  if (!s) return true;
  bool stored = release ? free_slot(*s, fd) : flush(*s, fd);
  held.unlock();
  if (!stored && release) mark_write_failed(fd);
  return stored;
}

// The gathered bytes of every handle (of one file, when `inode` is given; but those of
// `except`) to the host. True when anything was stored.
bool settle_files(dev_t device, ino_t inode, int except) {
  if (gathering.load() == 0) return false;
  bool any = false;
  const int used = slots_used.load();
  for (int i = 0; i < used; ++i) {
    Gathered& s = gathered[i];
    const int fd = s.fd.load();
    if (fd < 0 || fd == except || s.length.load() == 0) continue;
    if (inode != 0 && (s.inode.load() != static_cast<uint64_t>(inode) ||
                       s.device.load() != static_cast<uint64_t>(device)))
      continue;
    std::lock_guard<std::mutex> g(s.lock);
    if (s.fd.load() != fd) continue;
    any = any || s.length.load() > 0;
    flush(s, fd);  // what does not fit stays for the handle's next write or its close
  }
  return any;
}

// Every handle of the file of `fd` settled (its own slot kept).
void settle_file_of(int fd) {
  if (gathering.load() == 0) return;
  struct ::stat st;
  if (::fstat(fd, &st) != 0) return;
  settle_files(st.st_dev, st.st_ino);
}

void release_all_gathered() {
  if (gathering.load() == 0) return;
  const int used = slots_used.load();
  for (int i = 0; i < used; ++i) {
    Gathered& s = gathered[i];
    std::lock_guard<std::mutex> g(s.lock);
    const int fd = s.fd.load();
    if (fd >= 0) free_slot(s, fd);
  }
}

// A write through a gathering handle. Gives the bytes stored (all of them but on a full
// disk); the caller's buffer is free again on return.
uint32_t gather(int fd, const HandleView& view, const char* in, uint32_t count) {
  std::unique_lock<std::mutex> held;
  Gathered* s = slot_of(fd, held);
  if (!s) s = take_slot(fd, view, held);
  uint32_t done = 0;
  if (s && s->stalled && !flush(*s, fd)) return 0;  // still no room for the earlier ones
  while (s && done < count) {
    const uint32_t length = s->length.load(std::memory_order_relaxed);
    const int64_t at = s->offset.load(std::memory_order_relaxed) + length;
    const uint32_t room = write_block - static_cast<uint32_t>(at % write_block);
    const uint32_t left = count - done;
    if (left < room) {
      // Short of the boundary: kept, when the host has room for it.
      if (!take_credit(fd, view.device, left)) break;
      if (length == 0) s->since.store(steady_now_ns());
      begin_change(*s);
      std::memcpy(s->data + length, in + done, left);
      s->length.store(length + left);
      end_change(*s);
      return count;
    }
    // Up to the boundary (and whole blocks past it, when nothing was gathered) at once.
    const uint32_t take = length == 0 ? room + (left - room) / write_block * write_block : room;
    const size_t stored = write_both(fd, s->data, length, in + done, take);
    stored_off(*s, stored);
    if (stored < length + take)
      return done + static_cast<uint32_t>(stored > length ? stored - length : 0);
    done += take;
  }
  if (done == count) return count;
  // No slot, or no room to keep bytes in: the rest goes to the host now, after what was
  // gathered before it.
  if (s && !flush(*s, fd)) return done;
  uint32_t through = 0;
  while (done + through < count) {
    ssize_t n = ::write(fd, in + done + through, count - done - through);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full host disk: what was stored is the answer
    through += static_cast<uint32_t>(n);
  }
  if (s) stored_off(*s, through);
  return done + through;
}

// The signal handler's part: every slot's bytes written at their offsets. Plain
// atomics, clock_gettime and pwrite only.
void write_out_now() {
  const int used = slots_used.load();
  for (int i = 0; i < used; ++i) {
    Gathered& s = gathered[i];
    if (s.fd.load() < 0 || s.length.load() == 0) continue;
    if (changing_here != &s) {
      // A change under way on another thread ends within moments.
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      const int64_t until = int64_t{t.tv_sec} * 1000000000 + t.tv_nsec + 200000000;
      int expected = steady;
      bool held = true;
      while (!s.state.compare_exchange_weak(expected, frozen)) {
        if (expected == frozen) break;
        expected = steady;
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (int64_t{t.tv_sec} * 1000000000 + t.tv_nsec > until) {
          held = false;
          break;
        }
      }
      if (!held) continue;
    }
    // On this thread a change stands between two steps, each of which leaves the fd,
    // offset, length and bytes of the slot in agreement.
    const int fd = s.fd.load();
    const uint32_t length = s.length.load();
    const int64_t offset = s.offset.load();
    for (uint32_t done = 0; fd >= 0 && done < length;) {
      ssize_t n = ::pwrite(fd, s.data + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<uint32_t>(n);
    }
  }
}

// With no call left to store them: bytes of the handle the host took fewer of.
bool left_unstored(int fd) {
  if (gathering.load() == 0) return false;
  std::unique_lock<std::mutex> held;
  Gathered* s = slot_of(fd, held);
  return s && s->length.load() > 0;
}

}  // namespace file_services

using namespace file_services;

namespace detail {

void write_out_gathered() {
  settle_files();
}

void write_out_gathered_at_end() {
  // Files of a disk image still open go back into it: the program's end closes them.
  std::vector<std::pair<int, Drive*>> open_files;
  {
    std::lock_guard<std::mutex> g(handles_lock);
    for (auto& [fd, info] : handles)
      if (info.drive != nullptr && info.own) open_files.emplace_back(fd, info.drive);
  }
  for (auto& [fd, drive] : open_files) drive->closed(fd);
  if (gathering.load() == 0) return;
  settle_files();
  // What is still kept is given up, so that the program's other end hook (atexit, and
  // the process's own end) finds nothing left to tell twice.
  uint64_t left = 0;
  const int used = slots_used.load();
  for (int i = 0; i < used; ++i) {
    Gathered& s = gathered[i];
    std::lock_guard<std::mutex> g(s.lock);
    const int fd = s.fd.load();
    if (fd < 0) continue;
    left += s.length.load();
    begin_change(s);
    s.length.store(0);
    end_change(s);
    free_slot(s, fd);
  }
  if (left == 0) return;
  console_write("\r\nWrite fault: the disk is full; " + std::to_string(left) +
                (left == 1 ? " byte" : " bytes") +
                " written to files still open were not stored\r\n");
}

void write_out_gathered_now() {
  write_out_now();
}

}  // namespace detail

}  // namespace dos
