// What the units of the DOS file services share (dos_drives.cc, dos_handles.cc,
// read_ahead.cc, write_behind.cc, dos_directories.cc, dos_files.cc, dos_search.cc,
// dos_disks.cc): the platform's own, never a DOS program's.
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
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/dos_path.h"
#include "dos/drive.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/dos.h"

namespace dos::file_services {

// ---------------------------------------------------------------- machine and drives

SessionState& state();
std::string current_dir_of(int drive);

struct Machine {
  std::string source;  // what the folder was taken from (machine_folder_source)
  std::filesystem::path folder;
  std::string real_folder;
  std::map<std::string, std::unique_ptr<Drive>> drives;  // by disk folder and format
  Drive* drive_c = nullptr;                              // drive C of drives, once made
};
extern std::mutex machine_lock;
// The machine in use, with machine_lock held by the caller.
Machine& machine_held();
Drive* drive_at(const std::string& root, std::optional<FloppyGeometry> g);

struct Target {
  Drive* drive;
  DosPath path;
};
// The path of a call on the machine's drives, resolved, with the drive's disk (mounted).
Result<Target> target(std::string_view path, bool wildcards = false);
// The drive to work on, with its disk; a floppy drive without one meets the critical
// error (asked or failed). The gathered bytes of every handle go to the host first: a
// call that looks at files by name goes through here and never writes them out itself.
Result<Drive*> mount(int drive);

// ---------------------------------------------------------------- handles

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
extern std::unordered_map<int, HandleInfo> handles;  // guarded by handles_lock
extern std::mutex handles_lock;
void forget_handles();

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
void mark_write_failed(int fd);
// Keeps the record of a descriptor this program just opened.
// `emptied`: the open may have emptied an existing file, which a handle may have read
// ahead.
void record_own(int fd, HandleInfo info, bool emptied = false);

// ---------------------------------------------------------------- read-ahead

constexpr size_t read_ahead_block = 128 * 1024;
void drop_read_ahead(int fd);
// Every read-ahead (of one file, when `inode` is given) given back.
void drop_read_aheads(dev_t device = 0, ino_t inode = 0);
// Reads through the handle's read-ahead; false when the host failed before any byte.
bool read_ahead(int fd, const HandleView& view, char* out, uint32_t count, uint32_t& done);

// ---------------------------------------------------------------- write-behind

extern std::atomic<int> gathering;  // slots in use: none, and each check is one load
// The handle's gathered bytes to the host; with `release`, its slot freed as well (the
// handle is about to be moved, read, duplicated or closed). A failure marks the handle
// when the bytes are given up. False on a failure.
bool settle_handle(int fd, bool release);
// The gathered bytes of every handle (of one file, when `inode` is given; but those of
// `except`) to the host. True when anything was stored.
bool settle_files(dev_t device = 0, ino_t inode = 0, int except = -1);
// Every handle of the file of `fd` settled (its own slot kept).
void settle_file_of(int fd);
void release_all_gathered();
// A write through a gathering handle. Gives the bytes stored (all of them but on a full
// disk); the caller's buffer is free again on return.
uint32_t gather(int fd, const HandleView& view, const char* in, uint32_t count);
// Bytes of the handle that the host took fewer of and that are still kept.
bool left_unstored(int fd);

}  // namespace dos::file_services
