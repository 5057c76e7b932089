// A FAT12 floppy disk image: the raw images of 360K, 720K, 1.2M and 1.44M disks that
// DOS's FORMAT writes and that DOSBox, mtools, Linux and a real drive read.
//
// Layout: the boot sector with its BIOS parameter block, the FATs (two on every disk
// FORMAT makes), the root directory's fixed sectors, then the clusters. Names are the
// 11-byte 8.3 form; a long-name entry another system left is skipped and kept.
//
// Every change is ordered so that a kill between two writes leaves a disk that a
// checker finds whole but for lost clusters (clusters marked in use that no entry
// reaches), never a cross-link or a file longer than its chain:
//   - a file's data goes to free clusters first, then the FATs link them (first copy,
//     then the second), then its directory entry names them;
//   - a file written again is written to new clusters, and its entry moves to them
//     in one sector write: until then the old contents stay whole. Only when the disk
//     cannot hold both are the file's own clusters written over (a full disk);
//   - a removed entry goes before its clusters are freed.
// The FAT is kept in memory and checked when the volume opens: a chain that loops,
// leaves the disk or meets a free cluster is refused where it is read (invalid_data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "host/disk_image.h"
#include "host/machine.h"

namespace dos {

struct FatEntry {
  std::string name;  // "GAME.ZIP"
  uint8_t attributes = 0;
  uint32_t size = 0;
  DateTime time;
  uint16_t first_cluster = 0;
};

class FatVolume {
 public:
  // Writes an empty disk of format `f` over the whole image, which is made (or must
  // be) exactly of the disk's size. `label`: up to 11 characters, "" for none.
  // `time` stamps the label's entry.
  static Result<void, std::string> format(DiskImage& image, FloppyFormat f, std::string_view label,
                                          uint32_t serial, DateTime time);
  // The image's size in bytes for format `f`.
  static uint64_t image_bytes(FloppyFormat f);

  // The volume on `image` (kept by the caller while the volume lives). A message that
  // says what is wrong when it is no FAT12 disk this reads.
  static Result<std::unique_ptr<FatVolume>, std::string> open(DiskImage& image);

  // The entries of a directory in their order on the disk, without "." and ".." and
  // the volume label. path_not_found when `dir` is no directory.
  Result<std::vector<FatEntry>> list(const DrivePath& dir);
  // The root is a directory entry named "\". file_not_found / path_not_found.
  Result<FatEntry> stat(const DrivePath& path);
  // The whole contents of a file; access_denied for a directory.
  Result<std::vector<uint8_t>> read(const DrivePath& path);
  // Makes or writes over a file with exactly `attributes` (archive included or not) and
  // `time`. file_exists with `exclusive`; access_denied for a directory or read-only
  // file in the way, a full directory, or contents the disk cannot hold (then nothing
  // changes); write_protect on a read-only image.
  Error write(const DrivePath& path, const std::vector<uint8_t>& bytes, uint8_t attributes,
              DateTime time, bool exclusive = false);
  // How many bytes a file of `path` could hold now if it were written again.
  uint64_t room_for(const DrivePath& path);
  Error remove(const DrivePath& path);
  // A new name for a file or directory; a file may move to another directory, a
  // directory only within its own. file_exists / access_denied when `to` is taken.
  Error rename(const DrivePath& from, const DrivePath& to);
  // The file `from` takes the place of the file `to` (which is made when missing).
  Error replace(const DrivePath& from, const DrivePath& to);
  Error make_directory(const DrivePath& path, DateTime time);
  // access_denied when it is not empty (or the root).
  Error remove_directory(const DrivePath& path);
  // Read-only, hidden, system and archive; the directory bit stays as it is.
  Error set_attributes(const DrivePath& path, uint8_t attributes);
  Error set_time(const DrivePath& path, DateTime time);

  DiskFree disk_free() const;
  uint32_t free_clusters() const;
  uint32_t cluster_bytes() const { return cluster_bytes_; }
  std::string label() const { return label_; }
  bool read_only() const { return image_.read_only(); }

 private:
  struct Dir;
  struct Found;
  explicit FatVolume(DiskImage& image) : image_(image) {}
  Result<void, std::string> load();
  uint16_t fat_get(uint32_t n) const;
  void fat_set(uint32_t n, uint16_t value);
  Error flush_fat();
  Result<std::vector<uint16_t>> chain(uint16_t first) const;
  Result<std::vector<uint16_t>> allocate(uint32_t count);
  uint64_t cluster_offset(uint16_t c) const;
  Result<Dir> load_dir(const DrivePath& dir);
  Result<Dir> load_dir_at(uint16_t first_cluster);
  // The entry of `path`; `missing` when its directory exists and it does not.
  Result<Found> find(const DrivePath& path);
  Error write_slots(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& slots);
  Result<uint64_t> free_slot(Dir& dir);
  Error write_data(const std::vector<uint16_t>& clusters, const std::vector<uint8_t>& bytes);
  Error free_chain(uint16_t first);
  Error writable() const;

  DiskImage& image_;
  uint32_t bytes_per_sector_ = 512;
  uint32_t sectors_per_cluster_ = 1;
  uint32_t reserved_sectors_ = 1;
  uint32_t fat_count_ = 2;
  uint32_t sectors_per_fat_ = 9;
  uint32_t root_entries_ = 224;
  uint32_t root_offset_ = 0;  // byte offsets in the image
  uint32_t data_offset_ = 0;
  uint32_t cluster_bytes_ = 512;
  uint32_t clusters_ = 0;        // data clusters, numbered 2 .. clusters_ + 1
  std::vector<uint8_t> fat_;     // the first FAT, as on the disk
  std::vector<bool> fat_dirty_;  // by sector of the FAT
  std::string label_;
};

}  // namespace dos
