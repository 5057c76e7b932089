// A drive of our PC, as the DOS file services see it: one disk's tree of files.
// HostDrive serves a host folder (drive C:, and each floppy disk with its capacity);
// ImageDrive a floppy disk that is a FAT12 image file.
// Open files are host descriptors, so DOS handles stay host file descriptors.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_types.h"

namespace dos {

// A name inside a drive: the components below the root, upper case 8.3, CP437.
using DrivePath = std::vector<std::string>;

struct DirEntry {
  std::string name;  // "GAME.ZIP", as DOS shows it
  uint8_t attributes = 0;
  uint64_t size = 0;
  DateTime time;
  bool host_link = false;  // a host symbolic link to a file or directory of the drive
};

class Drive {
 public:
  virtual ~Drive() = default;
  // The entries of a directory in its stable order (the order they were made in).
  // path_not_found when it is no directory.
  virtual Result<std::vector<DirEntry>> list(const DrivePath& dir) = 0;
  // The entry of a file or directory; the root is a directory entry named "\".
  // file_not_found / path_not_found as DOS gives them.
  virtual Result<DirEntry> stat(const DrivePath& path) = 0;
  // The exact times and size of a file or directory, with stat's errors.
  virtual Result<FileStamp> stamp(const DrivePath& path) = 0;
  // An existing file as a host descriptor (close-on-exec). access_denied for a
  // directory, or a read-only file opened for writing.
  // `host`, when given, receives the host path of the file opened (as host_path gives).
  virtual Result<int> open(const DrivePath& path, Access access, std::string* host = nullptr) = 0;
  // Creates or truncates (file_exists with `exclusive`), read and write, archive bit set
  // (unless not `add_archive`: then the file has `attributes` alone).
  virtual Result<int> create(const DrivePath& path, uint8_t attributes, bool exclusive,
                             std::string* host = nullptr, bool add_archive = true) = 0;
  // A new file with no name in directory `dir`, read and write, with exactly
  // `attributes` (hidden, system, archive): nothing of it shows until link_unnamed
  // names it, and it is gone with its last descriptor. invalid_function where the
  // drive cannot make one.
  virtual Result<int> create_unnamed(const DrivePath& dir, uint8_t attributes) = 0;
  // Names the unnamed file open on `fd` `path`; file_exists when the name is taken.
  virtual Error link_unnamed(int fd, const DrivePath& path) = 0;
  virtual Error remove(const DrivePath& path) = 0;
  // Removes the file only while its exact stamp is `stamp`: false, and the file stays,
  // when it has changed since; remove's errors otherwise.
  virtual Result<bool> remove_unchanged(const DrivePath& path, const FileStamp& stamp) = 0;
  virtual Error rename(const DrivePath& from, const DrivePath& to) = 0;
  // `from` takes the place of `to` in one step (the host's rename).
  virtual Error replace(const DrivePath& from, const DrivePath& to) = 0;
  virtual Error make_directory(const DrivePath& path) = 0;
  virtual Error remove_directory(const DrivePath& path) = 0;
  virtual Result<uint8_t> get_attributes(const DrivePath& path) = 0;
  virtual Error set_attributes(const DrivePath& path, uint8_t attributes) = 0;
  // Hidden, system and archive of a file open on `fd` as `host_file` (from open or create).
  virtual Error set_open_attributes(int fd, const std::string& host_file, uint8_t attributes) = 0;
  virtual Result<DiskFree> disk_free() = 0;
  // How many of `count` bytes written at `offset` into a file of `size` bytes the
  // disk can store, the rest of the disk being what it is.
  virtual uint64_t writable(uint64_t size, uint64_t offset, uint64_t count) = 0;
  // A floppy disk: writes are bounded by its free clusters.
  virtual bool has_capacity() const = 0;
  // Guards the drive's own records and its free space. The drive's calls take it
  // themselves; a caller holds it only to check and use a floppy's space in one step
  // (writable, then the write), so threads writing at once never store more than fits.
  virtual std::mutex& lock() = 0;
  // Sets the archive bit of a file of this drive opened as `host_file` (a DOS write does).
  virtual void mark_archive(const std::string& host_file) = 0;
  // The host path of a name on the drive (also of one that does not exist yet);
  // nullopt when it would lie outside the drive.
  virtual std::optional<std::string> host_path(const DrivePath& path) = 0;
  // The disk's volume label ("GAMES 1"); "" when it has none.
  virtual std::string volume_label() { return {}; }
  // A descriptor of this drive's file is about to be closed (or its program ends):
  // what was written to it is stored now. write_fault when it could not be.
  virtual Error closed(int fd) {
    (void)fd;
    return Error::none;
  }
};

}  // namespace dos
