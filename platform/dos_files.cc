// The DOS file services on the machine's drives: drives and directories, files,
// file search, disks, verify, critical errors, time.
//
// Threads: every service may be called from several threads at once (PKUNZIP
// extracts on several). Three mutexes, taken in this order and never the other way:
//   machine_lock  the machine in use (`the_machine`: its folder and its drive map);
//   a drive's lock()  that drive's bookkeeping and free space (see host_drive.h); the
//                 file services hold it themselves only across a floppy's check of
//                 the room left and the write that uses it;
//   handles_lock  the handle records (`handles`). A record is copied out under the
//                 lock; nothing holds a pointer into the table once it is released.
// The session state (current drive and directories, verify) belongs to the program's
// main thread, as in DOS.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bios.h"
#include "console.h"
#include "dos.h"
#include "dos_path.h"
#include "dosrules/errors.h"
#include "dosrules/names.h"
#include "drive.h"
#include "host_drive.h"
#include "image_drive.h"
#include "keyboard.h"
#include "machine.h"
#include "process.h"
#include "session.h"
#include "terminal.h"

namespace dos {

namespace {

SessionState& state() {
  SessionState& s = session();
  if (s.magic != session_magic) {
    // No session yet: drive C: in its root, as a PC boots.
    s.magic = session_magic;
    s.version = session_version;
    s.current_drive = drive_c;
    for (auto& dir : s.current_dir) {
      dir[0] = '\\';
      dir[1] = 0;
    }
  }
  return s;
}

std::string current_dir_of(int drive) {
  const char* d = state().current_dir[drive];
  std::string dir(d, strnlen(d, max_path));
  return dir.empty() || dir[0] != '\\' ? std::string("\\") : dir;
}

CriticalErrorMode critical_mode = CriticalErrorMode::ask;
CriticalAbortHandler abort_handler = nullptr;

struct Machine {
  std::string source;  // what the folder was taken from (machine_folder_source)
  std::filesystem::path folder;
  std::string real_folder;
  std::map<std::string, std::unique_ptr<Drive>> drives;  // by disk folder and format
  Drive* drive_c = nullptr;                              // drive C of drives, once made
};
// Never destroyed: a program's end does not wait for its drives' indexes of thousands of
// names to be taken apart, and nothing that runs at its end finds them gone.
Machine& the_machine = *new Machine;
std::mutex machine_lock;

void forget_handles();
void release_all_gathered();

// The machine in use, with machine_lock held by the caller.
Machine& machine_held() {
  Machine& m = the_machine;
  // Every DOS call that names a path comes here: the folder's name is made again only
  // when what it is made from changed.
  std::string source = machine_folder_source();
  if (source == m.source && !m.folder.empty()) return m;
  m.source = std::move(source);
  auto folder = machine_folder();
  if (m.folder != folder) {
    // Another machine (tests switch): drives and handle records start over.
    m.drive_c = nullptr;
    m.drives.clear();
    forget_handles();
    m.folder = folder;
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(m.folder, ec);
    m.real_folder = ec ? m.folder.string() : canon.string();
  }
  return m;
}

std::filesystem::path machine_path() {
  std::lock_guard<std::mutex> g(machine_lock);
  return machine_held().folder;
}

// The disk in a folder, or in an image file (DISK3.img: its own boot sector gives its
// format). A drive made here lives as long as its machine is in use.
Drive* drive_held(Machine& m, const std::string& root, std::optional<FloppyGeometry> g) {
  bool image = root.size() > 4 && root.compare(root.size() - 4, 4, ".img") == 0;
  std::string key = root + (g && !image ? "|" + std::to_string(g->total_clusters) : std::string());
  auto& slot = m.drives[key];
  if (!slot && image) slot = std::make_unique<ImageDrive>(root);
  if (!slot) slot = std::make_unique<HostDrive>(root, g);
  return slot.get();
}

Drive* drive_at(const std::string& root, std::optional<FloppyGeometry> g) {
  std::lock_guard<std::mutex> lock(machine_lock);
  return drive_held(machine_held(), root, g);
}

Drive* hard_disk() {
  std::lock_guard<std::mutex> lock(machine_lock);
  Machine& m = machine_held();
  if (m.drive_c == nullptr) m.drive_c = drive_held(m, (m.folder / "C").string(), std::nullopt);
  return m.drive_c;
}

// DOS's own question for a drive without a disk. Gives true to try again.
bool ask_not_ready(int drive) {
  std::string question =
      std::string("\r\nNot ready reading drive ") + drive_letter(drive) + "\r\nAbort, Retry, Fail?";
  for (;;) {
    bios::write_tty(question);
    uint8_t key = read_key_raw();
    if (key == 0) {
      read_key_raw();  // an extended key: no answer
      continue;
    }
    uint8_t upper = dos_upper(key);
    if (upper == 'A' || upper == 'R' || upper == 'F' || key == 3) {
      bios::write_tty(std::string(1, key == 3 ? '^' : static_cast<char>(key)) +
                      (key == 3 ? "C\r\n" : "\r\n"));
    }
    if (upper == 'A' || key == 3) {
      if (abort_handler != nullptr) abort_handler();
      state().termination_type = 2;
      dos::exit(0);
    }
    if (upper == 'R') return true;
    if (upper == 'F') return false;
  }
}

// The drive to work on, with its disk; a floppy drive without one meets the
// critical error (asked or failed).
Result<Drive*> mount(int drive) {
  if (!drive_exists(drive)) return Error::invalid_drive;
  if (drive == drive_c) return hard_disk();
  const auto folder = machine_path();
  for (;;) {
    auto disk = inserted_disk(drive);
    if (disk && !disk->folder.empty()) {
      auto root = folder / std::string(1, drive_letter(drive)) / disk->folder;
      return drive_at(root.string(), geometry(disk->format));
    }
    if (critical_mode == CriticalErrorMode::fail || !ask_not_ready(drive)) return Error::not_ready;
  }
}

struct Target {
  Drive* drive;
  DosPath path;
};

Result<Target> target(std::string_view path, bool wildcards = false) {
  auto p = resolve_path(path, current_drive(), current_dir_of, wildcards, max_drives);
  if (!p) return p.error();
  auto d = mount(p->drive);
  if (!d) return d.error();
  return Target{*d, std::move(*p)};
}

// What the file services know of a handle: what the host said of the descriptor
// (so that a read or write need not ask again), the drive whose capacity bounds
// its writes, and the host file whose archive bit a write sets.
struct HandleInfo {
  Drive* drive = nullptr;  // the drive of the file; none for a device or a pipe
  std::string host_file;
  bool archive_done = false;
  dev_t device = 0;  // the file the record is about: a number reused for another
  ino_t inode = 0;   // file (a raw dup2 elsewhere) is looked up again
  // Opened (or duplicated) here onto a close-on-exec descriptor: no other process
  // shares it and nothing else moves it, so what follows holds while it is open.
  bool own = false;
  bool console = false;  // stands for CON
  bool regular = false;  // a host file (not a pipe, terminal or device)
  int flags = -1;        // the host's F_GETFL: access mode, O_APPEND
  // Opened for reading only and never duplicated: reads may run ahead of the DOS
  // file pointer, since nothing else moves the host's.
  bool may_read_ahead = false;
  // Opened for writing and never duplicated: writes may be gathered (see write-behind).
  bool may_gather = false;
  // Bytes this handle was told were written could not be stored later: every write
  // stores nothing from then on, and closing says so.
  bool write_failed = false;
};
std::unordered_map<int, HandleInfo> handles;  // guarded by handles_lock
std::mutex handles_lock;

void forget_handles() {
  release_all_gathered();
  std::lock_guard<std::mutex> g(handles_lock);
  handles.clear();
}

// What a read or write needs of a record: a copy, good after the lock is let go.
struct HandleView {
  Drive* drive = nullptr;
  bool archive_done = false;
  bool console = false;
  bool regular = false;
  int flags = -1;
  bool read_ahead = false;
  bool gathers = false;
  bool write_failed = false;
  dev_t device = 0;
  ino_t inode = 0;
};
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

void mark_write_failed(int fd) {
  std::lock_guard<std::mutex> g(handles_lock);
  auto it = handles.find(fd);
  if (it != handles.end()) it->second.write_failed = true;
}

// ---------------------------------------------------------------- read-ahead
//
// A file read in pieces of under 32 KiB is read from the host a block at a time, so a
// program that reads a record or a line at a time makes the host calls of one that
// reads 128 KiB. What was read ahead is given back (the host's file pointer
// set back to the DOS one) before the handle is moved, duplicated or closed, and
// forgotten when this program writes the file or makes it anew, renames or removes files, or
// starts another program, so nothing reads stale bytes that it could see changed.
constexpr size_t read_ahead_block = 128 * 1024;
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
void drop_read_aheads(dev_t device = 0, ino_t inode = 0) {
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
// handle of the same file reads or writes, before every call that names a path (open,
// create, search, rename, remove, attributes, directories, free space), before another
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
bool settle_files(dev_t device = 0, ino_t inode = 0, int except = -1) {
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

// Keeps the record of a descriptor this program just opened.
// `emptied`: the open may have emptied an existing file, which a handle may have read
// ahead.
void record_own(int fd, HandleInfo info, bool emptied = false) {
  struct ::stat st;
  if (::fstat(fd, &st) != 0) return;
  if (emptied && S_ISREG(st.st_mode)) drop_read_aheads(st.st_dev, st.st_ino);
  describe(info, fd, st);
  info.own = fd > 2;
  std::lock_guard<std::mutex> g(handles_lock);
  handles[fd] = std::move(info);
}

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
  settle_files();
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

// ---------------------------------------------------------------- drives and directories

int current_drive() {
  return state().current_drive;
}

bool drive_exists(int drive) {
  return drive >= 0 && drive < max_drives;
}

Error set_current_drive(int drive) {
  if (!drive_exists(drive)) return Error::invalid_drive;
  state().current_drive = static_cast<uint8_t>(drive);
  return Error::none;
}

std::string current_directory(int drive) {
  if (!drive_exists(drive)) return "\\";
  return current_dir_of(drive);
}

Error change_directory(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  auto e = t->drive->stat(t->path.components);
  if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
  std::string dir = join_directory(t->path.components);
  if (!directory_fits(dir)) return Error::path_not_found;
  auto& s = state();
  std::copy(dir.begin(), dir.end(), s.current_dir[t->path.drive]);
  s.current_dir[t->path.drive][dir.size()] = 0;
  return Error::none;
}

Error make_directory(std::string_view path) {
  settle_files();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty() || device_name(t->path.components.back()))
    return Error::access_denied;
  // No directory that could hold no file, nor be made current.
  if (!directory_fits(join_directory(t->path.components))) return Error::path_not_found;
  return t->drive->make_directory(t->path.components);
}

Error remove_directory(std::string_view path) {
  settle_files();
  auto t = target(path);
  if (!t) return t.error();
  if (join_directory(t->path.components) == current_dir_of(t->path.drive) &&
      !t->path.components.empty())
    return Error::current_directory;
  return t->drive->remove_directory(t->path.components);
}

Result<std::string> full_path(std::string_view path) {
  auto p = resolve_path(path, current_drive(), current_dir_of, true, max_drives);
  if (!p) return p.error();
  return p->text();
}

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

void disk_reset() {
  settle_files();
}

Error commit(Handle h) {
  if (::fcntl(h, F_GETFD) < 0) return Error::invalid_handle;
  settle_file_of(h);
  if (gathering.load() != 0) {
    std::unique_lock<std::mutex> held;
    Gathered* s = slot_of(h, held);
    if (s && s->length.load() > 0) return Error::write_fault;  // the host took fewer
  }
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

Result<FileStamp> file_stamp(std::string_view path) {
  settle_files();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  auto dev = device_of(*t);
  if (!dev) return dev.error();
  if (*dev) return Error::access_denied;
  return t->drive->stamp(t->path.components);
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

Error remove(std::string_view path) {
  settle_files();
  drop_read_aheads();
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  if (device_name(t->path.components.back())) return Error::access_denied;
  return t->drive->remove(t->path.components);
}

Result<bool> remove_unchanged(std::string_view path, const FileStamp& stamp) {
  settle_files();  // a stamp taken before is compared with every byte written since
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
  settle_files();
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
  settle_files();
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
  settle_files();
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
  settle_files();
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
  settle_files();
  auto t = target(path);
  if (!t) return t.error();
  auto dev = device_of(*t);
  if (!dev) return dev.error();
  if (*dev) return uint8_t{0};
  return t->drive->get_attributes(t->path.components);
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

Error set_attributes(std::string_view path, uint8_t attributes) {
  settle_files();
  auto t = target(path);
  if (!t) return t.error();
  return t->drive->set_attributes(t->path.components, attributes);
}

// ---------------------------------------------------------------- file search

Result<FindEntry> find_first(std::string_view pattern, uint8_t attributes, FindState& state) {
  settle_files();  // the sizes and times found are those of every byte written
  state = FindState{};
  auto t = target(pattern, true);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  std::string last = t->path.components.back();
  DrivePath dir(t->path.components.begin(), t->path.components.end() - 1);
  if (!has_wildcards(last)) {
    if (auto dev = device_name(last)) {
      // Device names are found in every directory that exists.
      if (!dir.empty()) {
        auto e = t->drive->stat(dir);
        if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
      }
      FindEntry e;
      e.name = *dev;
      state.entries.push_back(e);
      state.next = 1;
      return e;
    }
  }
  if (attributes == attr::volume_label) {
    // Only an image disk has a label, found by a search of its root; a folder disk none.
    std::string label = t->path.components.size() == 1 ? t->drive->volume_label() : "";
    if (label.empty()) return Error::no_more_files;
    FindEntry e;
    // Shown as an 8.3 name: its ninth character on after a dot.
    e.name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    e.attributes = attr::volume_label;
    state.entries.push_back(e);
    state.next = 1;
    return e;
  }
  const uint8_t special = attr::hidden | attr::system | attr::directory;
  if (!has_wildcards(last)) {
    // One name: looked up, not searched for, so a program that asks after each of its
    // files costs the same in a big directory as in a small one.
    auto e = t->drive->stat(t->path.components);
    if (!e)
      return e.error() == Error::path_not_found ? Error::path_not_found : Error::no_more_files;
    if ((e->attributes & special & ~attributes) != 0) return Error::no_more_files;
    FindEntry f;
    f.name = e->name;
    f.attributes = e->attributes;
    f.size = static_cast<uint32_t>(std::min<uint64_t>(e->size, UINT32_MAX));
    f.time = e->time;
    f.host_link = e->host_link;
    state.entries.push_back(f);
    state.next = 1;
    return f;
  }
  auto list = t->drive->list(dir);
  if (!list) return Error::path_not_found;
  for (const auto& e : *list) {
    if ((e.attributes & special & ~attributes) != 0) continue;
    if (!wildcard_match(last, e.name)) continue;
    FindEntry f;
    f.name = e.name;
    f.attributes = e.attributes;
    f.size = static_cast<uint32_t>(std::min<uint64_t>(e.size, UINT32_MAX));
    f.time = e.time;
    f.host_link = e.host_link;
    state.entries.push_back(std::move(f));
  }
  if (state.entries.empty()) return Error::no_more_files;
  state.next = 1;
  return state.entries.front();
}

Result<FindEntry> find_next(FindState& state) {
  if (state.next >= state.entries.size()) return Error::no_more_files;
  return state.entries[state.next++];
}

// ---------------------------------------------------------------- disks

Result<DiskFree> disk_free(int drive) {
  settle_files();
  auto d = mount(drive);
  if (!d) return d.error();
  return (*d)->disk_free();
}

std::string version_text() {
  const Version v = version();
  const std::string minor = std::to_string(v.minor);
  return std::to_string(v.major) + "." + (minor.size() < 2 ? "0" + minor : minor);
}

bool get_verify() {
  return state().verify != 0;
}
void set_verify(bool on) {
  state().verify = on ? 1 : 0;
}

void set_critical_error_mode(CriticalErrorMode mode) {
  critical_mode = mode;
}
CriticalErrorMode critical_error_mode() {
  return critical_mode;
}

void set_critical_abort_handler(CriticalAbortHandler handler) {
  abort_handler = handler;
}

// ---------------------------------------------------------------- time

TimeOfDay time_of_day() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return t;
}

Date date() {
  time_t now = ::time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  Date d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.weekday = static_cast<uint8_t>(tm.tm_wday);
  return d;
}

namespace detail {

bool on_image_disk(std::string_view path) {
  auto t = target(path);
  return t && dynamic_cast<ImageDrive*>(t->drive) != nullptr;
}

// A new file with deny_write and exactly `attributes` (the temporaries of the archivers).
Result<Handle> create_new_exact(std::string_view path, uint8_t attributes) {
  return open_file(path, Access::read_write, Creation::make_new, attributes, Share::deny_write,
                   false);
}

// Before another program starts: it may change any file this one has read ahead.
void drop_read_ahead() {
  drop_read_aheads();
}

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

// ---------------------------------------------------------------- host access

std::optional<std::string> host_path(std::string_view path) {
  settle_files();  // the caller reads the host file itself
  auto t = target(path);
  if (!t) return std::nullopt;
  // A device has no host file, and a host file named like one is not what DOS opens.
  if (!t->path.components.empty() && device_name(t->path.components.back())) return std::nullopt;
  return t->drive->host_path(t->path.components);
}

// ---------------------------------------------------------------- texts and times

const char* error_text(Error e) {
  return error_message(static_cast<int>(e));
}

uint16_t DateTime::dos_date() const {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t DateTime::dos_time() const {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
DateTime DateTime::from_utc_ns(int64_t utc_ns) {
  int64_t sec = utc_ns / 1000000000 - (utc_ns % 1000000000 < 0 ? 1 : 0);
  time_t t = static_cast<time_t>(sec);
  struct tm tm;
  DateTime d;
  if (localtime_r(&t, &tm) == nullptr) return d;
  int year = tm.tm_year + 1900;
  if (year < 1980) return d;
  if (year > 2107) return DateTime{2107, 12, 31, 23, 59, 58};
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(std::min(tm.tm_sec, 59) / 2 * 2);
  return d;
}

int64_t DateTime::to_utc_ns() const {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second / 2 * 2;
  tm.tm_isdst = -1;
  time_t when;
  {
    // glibc's mktime reloads the time zone name on every call, under a lock of its own
    // that a thread checker cannot see; one at a time here keeps such runs clean.
    static std::mutex mktime_lock;
    std::lock_guard<std::mutex> g(mktime_lock);
    when = mktime(&tm);
  }
  return int64_t{when} * 1000000000;
}

DateTime DateTime::from_dos(uint16_t date, uint16_t time) {
  DateTime d;
  d.year = static_cast<uint16_t>(1980 + (date >> 9));
  d.month = static_cast<uint8_t>((date >> 5) & 0x0F);
  d.day = static_cast<uint8_t>(date & 0x1F);
  d.hour = static_cast<uint8_t>(time >> 11);
  d.minute = static_cast<uint8_t>((time >> 5) & 0x3F);
  d.second = static_cast<uint8_t>((time & 0x1F) * 2);
  return d;
}

}  // namespace dos
