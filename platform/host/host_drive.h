// A drive on a host folder: drive C:, or one floppy disk (a folder with a capacity).
//
// DOS sees every host name: a valid 8.3 name once turned into code page 437 shows as
// itself (case-insensitively: "readme.txt" is README.TXT), every other name under a
// stable alias (NAME~1.EXT; see directory_index.h). New names are made in upper case.
// A name DOS takes for a device (con.txt) is never the device's: it shows under an
// alias, and nothing is made under a device's name. Read-only is the host write bit;
// archive, hidden and system live in the extended attribute user.DOSATTRIB ("0x20"),
// or, where the file system has none, in a hidden file of the directory. Each
// directory's names, order and aliases are kept in a DirectoryIndex, loaded once and
// kept current by the drive's own changes. A symbolic link that leads out of the
// drive is refused (access_denied) and not listed. Every call walks its path from the
// root anew, an lstat per directory (nothing walked is trusted from one call to the
// next); the walk's look at the last directory serves the check of its index.
//
// Threads (PKUNZIP extracts on several at once): `lock_` guards the drive's
// bookkeeping files (.hvdos-order, .hvdos-alias, .hvdos-attrib of each of its
// directories), the attribute store chosen, and a floppy's free clusters; every call
// that changes the drive holds it from its checks to its last bookkeeping write.
// `index_lock_` guards the directory indexes (and the order and alias files they
// write) and is taken inside `lock_`, never the other way round. Calls that only look
// (list, stat, open) take `index_lock_` alone, and only when a name is not found as
// it is spelled.
#pragma once

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dos/drive.h"
#include "host/directory_index.h"
#include "host/machine.h"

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
  Result<FileStamp> stamp(const DrivePath& path) override;
  Result<int> open(const DrivePath& path, Access access, std::string* host = nullptr) override;
  Result<int> create(const DrivePath& path, uint8_t attributes, bool exclusive,
                     std::string* host = nullptr, bool add_archive = true) override;
  Result<int> create_unnamed(const DrivePath& dir, uint8_t attributes) override;
  Error link_unnamed(int fd, const DrivePath& path) override;
  Error remove(const DrivePath& path) override;
  Result<bool> remove_unchanged(const DrivePath& path, const FileStamp& stamp) override;
  Error rename(const DrivePath& from, const DrivePath& to) override;
  Error replace(const DrivePath& from, const DrivePath& to) override;
  Error make_directory(const DrivePath& path) override;
  Error remove_directory(const DrivePath& path) override;
  Result<uint8_t> get_attributes(const DrivePath& path) override;
  Error set_attributes(const DrivePath& path, uint8_t attributes) override;
  Error set_open_attributes(int fd, const std::string& host_file, uint8_t attributes) override;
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
  static constexpr const char* order_file = DirectoryIndex::order_file;
  static constexpr const char* alias_file = DirectoryIndex::alias_file;
  static constexpr const char* attribute_file = ".hvdos-attrib";

 private:
  struct Found;
  struct Dir;
  Result<Dir> walk(const DrivePath& dir);
  // `dir_st`: the stat of `dir` the caller's walk took, when it took one.
  Found lookup(const std::string& dir, const std::string& dos_name,
               const struct ::stat* dir_st = nullptr);
  Result<Found> find(const DrivePath& path);
  Result<Found> find_beside(const DrivePath& from, const Found& f, const DrivePath& to);
  uint8_t stored_attributes(const std::string& host_file);
  bool store_attributes(const std::string& host_file, uint8_t bits);
  DirEntry entry_of(const std::string& dos_name, const std::string& host_file,
                    const struct ::stat& st);
  Error room_for_entry(const DrivePath& dir, const std::string& host_dir_path);
  Error rename_held(const DrivePath& from, const DrivePath& to);
  Result<bool> remove_held(const DrivePath& path, const FileStamp* stamp);
  // With index_lock_ held: the index of a host directory, loaded again when the host
  // changed the directory; null when it is no readable directory. `seen`: the
  // directory's stat taken by this call's walk, checked first.
  DirectoryIndex* index_held(const std::string& dir, const struct ::stat* seen = nullptr);
  static const struct ::stat* seen_dir(const Found& f);
  // With index_lock_ held, after a change of our own in `dir`: its times now.
  void note_held(const std::string& dir, DirectoryIndex* index);
  // With index_lock_ held: forgets the indexes of a directory and all below it.
  void forget_held(const std::string& dir);

  std::map<std::string, std::unique_ptr<DirectoryIndex>> indexes_;  // by host path
  std::mutex index_lock_;

  std::mutex lock_;  // the bookkeeping files, the attribute store, a floppy's space
  std::string root_;
  std::optional<FloppyGeometry> floppy_;
  // Set once to `file` where the file system turns out to have no extended attributes.
  std::atomic<AttributeStore> store_;
  // An extended attribute was written here: a file just made has none, so none need be
  // written to give it no attributes.
  std::atomic<bool> xattrs_seen_{false};
};

}  // namespace dos
