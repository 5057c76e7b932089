// The bytes of a floppy disk image: a raw image file on the host, or memory (tests).
// FatVolume reads and writes a disk only through this, so what a kill leaves behind
// is exactly the writes that were made, in the order they were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos {

class DiskImage {
 public:
  virtual ~DiskImage() = default;
  virtual uint64_t size() const = 0;
  // False when the bytes cannot be read or written (outside the image, a host error).
  virtual bool read(uint64_t offset, void* data, size_t count) = 0;
  virtual bool write(uint64_t offset, const void* data, size_t count) = 0;
  // What was written so far reaches the disk before anything written after.
  virtual bool sync() = 0;
  // Writes are refused: the image is write-protected.
  virtual bool read_only() const = 0;
};

// An image in memory.
class MemoryImage : public DiskImage {
 public:
  explicit MemoryImage(std::vector<uint8_t> bytes, bool read_only = false)
      : bytes_(std::move(bytes)), read_only_(read_only) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* data, size_t count) override;
  bool write(uint64_t offset, const void* data, size_t count) override;
  bool sync() override { return true; }
  bool read_only() const override { return read_only_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool read_only_;
};

// A raw image file on the host, opened for reading and writing, or for reading only
// when the host file cannot be written (then the disk is write-protected). Null, with
// the host's reason in `why`, when it cannot be opened at all. `hold`: a host lock on
// the file while it is open, so that the processes of a session that share the disk
// change it one at a time (shared for looking, exclusive for changing).
enum class ImageHold { none, shared, exclusive };
std::unique_ptr<DiskImage> open_image_file(const std::string& host_path, std::string* why,
                                           ImageHold hold = ImageHold::none);
// Makes a new image file of `bytes` zero bytes (file_exists when the name is taken).
bool make_image_file(const std::string& host_path, uint64_t bytes, std::string* why);

}  // namespace dos
