// A drive of our PC, as the DOS file services see it. One implementation serves a
// host folder (drive C:, and each floppy disk with its capacity); a FAT disk image
// can take its place later behind the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos_types.h"

namespace dos {

// A name inside a drive: the components below the root, upper case 8.3, CP437.
using DrivePath = std::vector<std::string>;

struct DirEntry {
  std::string name;  // "GAME.ZIP"
  uint8_t attributes = 0;
  uint64_t size = 0;
  DateTime time;
};

class HostFile;  // an open file of a drive

class Drive {
 public:
  virtual ~Drive() = default;
  // not_ready when no disk is in the drive.
  virtual Error ready() const = 0;
  // Directory listing in stable order (creation order); not_found errors as DOS gives them.
  virtual Result<std::vector<DirEntry>> list(const DrivePath& dir) const = 0;
  virtual Result<DirEntry> stat(const DrivePath& path) const = 0;
  virtual Result<int> open(const DrivePath& path, int host_flags, uint8_t create_attributes) = 0;
  virtual Error remove(const DrivePath& path) = 0;
  virtual Error rename(const DrivePath& from, const DrivePath& to) = 0;
  virtual Error make_directory(const DrivePath& path) = 0;
  virtual Error remove_directory(const DrivePath& path) = 0;
  virtual Error set_attributes(const DrivePath& path, uint8_t attributes) = 0;
  virtual Result<uint64_t> free_bytes() const = 0;
  virtual Result<struct DiskFree> disk_free() const = 0;
  // How many bytes a write of `count` bytes at `offset` to a file of `size` bytes may
  // store, the rest of the disk being what it is.
  virtual uint64_t writable(uint64_t size, uint64_t offset, uint64_t count) const = 0;
  // The host path of a name on the drive (for libraries that open files themselves).
  virtual std::optional<std::string> host_path(const DrivePath& path) const = 0;
};

}  // namespace dos
