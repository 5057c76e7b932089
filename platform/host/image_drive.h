// A floppy disk that is a FAT12 image file (see fat_volume.h), behind the same Drive
// interface as a folder disk.
//
// DOS handles are host descriptors, so an open file of the image is an anonymous host
// file (memfd) that holds its contents: reads and writes go there, and the file goes
// back into the image, in one ordered write (data, FATs, entry), when a handle of it
// is closed or replaced (a redirection put back) or its program ends; the drive keeps
// the file while any descriptor of this process still holds it (a duplicate, a
// redirected standard handle a child wrote to). Until then the image keeps the file as
// it was. A disk's
// room counts what the open files have grown by, so a write past the free clusters
// stores only what fits, as on a full disk.
//
// Every call opens the image anew under a host lock (shared to look, exclusive to
// change): the processes of a session that share the disk (HV and the XCOPY it
// starts) each see what the other wrote. An image that cannot be read is not_ready;
// one that holds no FAT12 disk is general_failure; a read-only image file is
// write-protected (write_protect). There is no host path inside an image.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "dos/drive.h"
#include "host/fat_volume.h"

namespace dos {

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(std::string image_path) : image_path_(std::move(image_path)) {}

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
  bool has_capacity() const override { return true; }
  std::mutex& lock() override { return lock_; }
  void mark_archive(const std::string&) override {}
  std::optional<std::string> host_path(const DrivePath&) override { return std::nullopt; }
  Error closed(int fd) override;
  std::string volume_label() override;

  const std::string& image_path() const { return image_path_; }

 private:
  // A file open here, by the memfd's inode: every descriptor of it (a duplicate, a
  // redirected standard handle, a child's inherited one) is the same file.
  struct Open {
    int own_fd = -1;  // the drive's own descriptor of the memfd, to read it at any time
    DrivePath path;   // empty while unnamed
    uint8_t attributes = 0;
    bool archive_on_write = true;  // an existing file opened: a write sets its archive bit
    int64_t stamped_ns = 0;        // the memfd's time as made: another time means it changed
    uint64_t disk_clusters = 0;    // what the file holds in the image
  };
  struct Mounted;
  Result<Mounted> mount(bool change);
  Result<int> contents_fd(const std::vector<uint8_t>& bytes, int64_t time_ns);
  // With lock_ held: the file written back into the image when it changed.
  Error write_back(Open& o, FatVolume& v);
  uint64_t pending_clusters(uint32_t cluster_bytes) const;
  // With lock_ held: the open files of `path` stored now; their handles follow a move.
  Error settle_open(const DrivePath& path, FatVolume& v);
  void moved(const DrivePath& from, const DrivePath& to);

  std::string image_path_;
  std::mutex lock_;
  Open* record_of(int fd);
  Result<int> keep(int fd, Open o);  // records a memfd just made; gives `fd`
  std::map<uint64_t, Open> open_;    // by inode: this process's files of the image
};

}  // namespace dos
