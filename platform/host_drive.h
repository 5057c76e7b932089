// A drive on a host folder: drive C:, or one floppy disk (a folder with a capacity).
//
// DOS sees the host names that are valid 8.3 names once turned into code page 437
// (case-insensitively: "readme.txt" is README.TXT); other host names are invisible.
// New names are made in upper case. Read-only is the host write bit; archive, hidden
// and system live in the extended attribute user.DOSATTRIB ("0x20"), or, where the
// file system has none, in a hidden file of the directory. The directory order is
// kept in a hidden file of each directory, so that entries list in the order they
// were made, like a FAT directory. A symbolic link that leads out of the drive is
// refused (access_denied) and not listed.
//
// Threads (PKUNZIP extracts on several at once): `lock_` guards the drive's
// bookkeeping files (.hvdos-order, .hvdos-attrib of each of its directories), the
// attribute store chosen, and a floppy's free clusters; every call that changes the
// drive holds it from its checks to its last bookkeeping write. `spellings_lock_`
// guards `spellings_` alone and is taken inside `lock_`, never the other way round.
// Calls that only look (list, stat, open) take no lock: a bookkeeping file is always
// replaced in one step, and an append is one write.
#pragma once

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drive.h"
#include "machine.h"

struct stat;

namespace dos {

enum class AttributeStore { automatic, extended_attribute, file };

class HostDrive : public Drive {
 public:
  // `floppy`: the capacity of a floppy disk; none for a drive with the host's space.
  explicit HostDrive(std::string root, std::optional<FloppyGeometry> floppy = std::nullopt,
                     AttributeStore store = AttributeStore::automatic);

  Result<std::vector<DirEntry>> list(const DrivePath& dir) override;
  Result<DirEntry> stat(const DrivePath& path) override;
  Result<int> open(const DrivePath& path, Access access) override;
  Result<int> create(const DrivePath& path, uint8_t attributes, bool exclusive) override;
  Error remove(const DrivePath& path) override;
  Error rename(const DrivePath& from, const DrivePath& to) override;
  Error replace(const DrivePath& from, const DrivePath& to) override;
  Error make_directory(const DrivePath& path) override;
  Error remove_directory(const DrivePath& path) override;
  Result<uint8_t> get_attributes(const DrivePath& path) override;
  Error set_attributes(const DrivePath& path, uint8_t attributes) override;
  Result<DiskFree> disk_free() override;
  uint64_t writable(uint64_t size, uint64_t offset, uint64_t count) override;
  std::optional<std::string> host_path(const DrivePath& path) override;

  bool has_capacity() const override { return floppy_.has_value(); }
  std::mutex& lock() override { return lock_; }
  void mark_archive(const std::string& host_file) override;
  const std::string& root() const { return root_; }

  // Clusters in use on a floppy disk: files by size, subdirectories by entries.
  uint32_t used_clusters();

  // The hidden bookkeeping files of a directory (never shown to DOS).
  static constexpr const char* order_file = ".hvdos-order";
  static constexpr const char* attribute_file = ".hvdos-attrib";

 private:
  struct Found;
  Result<std::string> host_dir(const DrivePath& dir);
  Found lookup(const std::string& dir, const std::string& dos_name);
  Result<Found> find(const DrivePath& path);
  uint8_t stored_attributes(const std::string& host_file);
  bool store_attributes(const std::string& host_file, uint8_t bits);
  DirEntry entry_of(const std::string& dos_name, const std::string& host_file,
                    const struct ::stat& st);
  Error room_for_entry(const DrivePath& dir, const std::string& host_dir_path);
  Error rename_held(const DrivePath& from, const DrivePath& to);
  std::vector<std::string> other_spellings(const std::string& dir, const std::string& dos_name);
  void changed_by_us(const std::string& dir);
  void forget_spellings(const std::string& dir) {
    std::lock_guard<std::mutex> g(spellings_lock_);
    spellings_.erase(dir);
  }

  // The host names of a directory that DOS reads as another name than their own bytes
  // ("readme.txt" is README.TXT), by that DOS name, in byte order. A lookup that misses
  // the exact name needs only these (a directory made through DOS has none), so it
  // need not read the whole directory each time. Good while the directory's change
  // times are the ones seen when they were gathered.
  struct Spellings {
    struct timespec mtime {}, ctime {};
    unsigned long inode = 0;
    std::map<std::string, std::vector<std::string>> by_dos_name;
  };
  std::map<std::string, Spellings> spellings_;
  std::mutex spellings_lock_;  // PKUNZIP makes files from several threads

  std::mutex lock_;  // the bookkeeping files, the attribute store, a floppy's space
  std::string root_;
  std::optional<FloppyGeometry> floppy_;
  // Set once to `file` where the file system turns out to have no extended attributes.
  std::atomic<AttributeStore> store_;
};

}  // namespace dos
