// One in-memory DOS disk for every test that runs a program without a machine: drives
// A:, B: and C: with files by full DOS path, directories, the current drive and
// directory, a size per drive, and handles. Names, case, paths, devices and wildcards
// follow the DOS rules (dosrules/), and every operation answers as DOS would
// (file_not_found, path_not_found, access_denied, not_same_device...), so a test fake
// is a thin adapter from a program's own service interface to this disk:
// tests/manager/fake_services.h (HV), tests/splitter/fake_dos.h (hvsplit) and
// tests/installer/fake_file_services.h (install).
//
//   hvtest::MemoryDisk disk;
//   disk.add_file("C:\\GAME\\GAME.BAT", "@echo off\r\n");  // makes C:\GAME too
//   auto h = disk.open("\\game\\game.bat", dos::Access::read);
//   disk.files.at("C:\\GAME\\GAME.BAT");  // the bytes, by full path
//
// A test sets up and reads the state directly through the public members; the
// programs' adapters go through the operations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace hvtest {

class MemoryDisk {
 public:
  enum class Access { read, write, read_write };

  // One file as a directory search finds it.
  struct Entry {
    std::string name;  // without its folder, upper case ("GAME.12")
    int64_t size = 0;
    uint8_t attributes = 0;
  };

  // A: and B: hold 1.44 MB disks, C: 100,000,000 bytes; only the roots exist.
  MemoryDisk();

  // ---- the state: tests set it up and look at it
  std::map<std::string, std::string> files;  // full path "C:\GAME\GAME.BAT" -> bytes
  // The DOS attribute byte of files that have one; a file not listed has none.
  std::map<std::string, uint8_t> attributes;
  std::set<std::string> directories;  // full paths ("C:\GAME"); the roots are not listed
  // The bytes each drive holds in all; a drive not listed is not there. The free space
  // is this less the bytes of the drive's files.
  std::map<char, int64_t> capacity;
  std::set<char> no_disk;  // drives whose door is open: not ready
  char drive = 'C';        // the current drive
  // The current directory of each drive, from its root: "\" or "\HV".
  std::map<char, std::string> directory;

  // The full upper-case DOS path of a path, as DOS makes it: the drive and current
  // directory where the path gives none, "." and ".." taken, each part in its 8.3 DOS
  // form ("a:\long\verylongname.text" is A:\LONG\VERYLONG.TEX); the root is "C:\".
  // nullopt for a path DOS refuses (an invalid name, a drive that is not there, ".."
  // above the root).
  std::optional<std::string> resolve(std::string_view path) const;
  // resolve for a test's own paths: throws std::invalid_argument when DOS refuses one.
  std::string full(std::string_view path) const;

  // Puts a file there with `bytes` and the archive bit (or `attributes`), making its
  // directories: for setting up a disk.
  void add_file(std::string_view path, std::string bytes, uint8_t attributes = dos::attr::archive);
  // Makes a directory and those above it that are missing: for setting up a disk.
  void add_directories(std::string_view path);
  bool has(std::string_view path) const;
  // The bytes of a file; "" when there is none.
  std::string content(std::string_view path) const;
  bool is_read_only(std::string_view path) const;
  void set_read_only(std::string_view path, bool on = true);
  // Whether a directory (or a root) is there.
  bool directory_exists(std::string_view path) const;
  // The free bytes of a drive; nullopt when the drive is not there or has no disk in it.
  std::optional<int64_t> free_bytes(char drive_letter) const;
  // The bytes of the drive's files.
  int64_t used_bytes(char drive_letter) const;
  // Sizes the drive so that `bytes` are free with the files it holds now.
  void set_free(char drive_letter, int64_t bytes) {
    capacity[drive_letter] = used_bytes(drive_letter) + bytes;
  }

  // ---- the operations, as the DOS calls answer them

  // Opens an existing file; access_denied for writing a read-only file. A device's name
  // (NUL, CON...) opens that device: reads give nothing, writes take every byte.
  dos::Result<int> open(std::string_view path, Access access);
  // Creates a file, or empties one that is there (unless it is read-only).
  dos::Result<int> create(std::string_view path);
  // Creates a file that is not there yet; file_exists when it is.
  dos::Result<int> create_new(std::string_view path);
  // Bytes read from the handle's position; 0 at the end of the file.
  dos::Result<uint32_t> read(int handle, void* buffer, uint32_t count);
  // Bytes stored at the handle's position: what fits on the drive when it fills up.
  dos::Result<uint32_t> write(int handle, std::string_view bytes);
  // Moves the handle's position to the end of its file and gives the position.
  dos::Result<uint64_t> seek_end(int handle);
  dos::Result<uint64_t> size(int handle) const;
  dos::Error close(int handle);
  size_t open_handles() const { return handles_.size(); }
  // The full path of the file a handle is open on; "" for a device or no handle.
  std::string path_of(int handle) const {
    auto it = handles_.find(handle);
    return it == handles_.end() ? "" : it->second.path;
  }

  dos::Error remove(std::string_view path);
  // Renames a file, also into another directory of its drive; not_same_device across
  // drives, access_denied when `to` exists.
  dos::Error rename(std::string_view from, std::string_view to);
  dos::Error make_directory(std::string_view path);
  // Removes an empty directory that is nobody's current directory.
  dos::Error remove_directory(std::string_view path);
  // Makes the directory current on its drive (the current drive stays).
  dos::Error change_directory(std::string_view path);
  // The current drive and directory: "C:\HV".
  std::string where() const;

  // The files (read-only and archive count; hidden, system and directories do not) of
  // a directory whose names match the pattern's last part, in name order.
  std::vector<Entry> find(std::string_view pattern) const;
  // The full paths of what find finds.
  std::vector<std::string> matching(std::string_view pattern) const;

 private:
  struct Open {
    std::string path;  // "" for a device
    Access access = Access::read;
    size_t position = 0;
  };
  dos::Result<std::string> writable_place(std::string_view path) const;
  int add_handle(std::string path, Access access);
  std::map<int, Open> handles_;
  int next_handle_ = 5;
};

// The folder of a full path ("C:\GAME" for "C:\GAME\GAME.BAT", "C:\" for "C:\GAME").
std::string parent_of(std::string_view full_path);

}  // namespace hvtest
