#include "host/disk_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

bool MemoryImage::read(uint64_t offset, void* data, size_t count) {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  std::memcpy(data, bytes_.data() + offset, count);
  return true;
}

bool MemoryImage::write(uint64_t offset, const void* data, size_t count) {
  if (read_only_ || offset > bytes_.size() || count > bytes_.size() - offset) return false;
  std::memcpy(bytes_.data() + offset, data, count);
  return true;
}

namespace {

class FileImage : public DiskImage {
 public:
  FileImage(int fd, uint64_t size, bool read_only) : fd_(fd), size_(size), read_only_(read_only) {}
  ~FileImage() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* data, size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    auto* p = static_cast<uint8_t*>(data);
    while (count > 0) {
      ssize_t n = ::pread(fd_, p, count, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += uint64_t(n);
      count -= size_t(n);
    }
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t count) override {
    if (read_only_ || offset > size_ || count > size_ - offset) return false;
    auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
      ssize_t n = ::pwrite(fd_, p, count, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += uint64_t(n);
      count -= size_t(n);
    }
    return true;
  }
  // The order of writes is what keeps the disk whole after a kill of this process:
  // the kernel keeps every write made, so nothing need wait here for the device.
  // A host crash is another matter, and fdatasync would be the price of it.
  bool sync() override { return true; }
  bool read_only() const override { return read_only_; }

 private:
  int fd_;
  uint64_t size_;
  bool read_only_;
};

}  // namespace

std::unique_ptr<DiskImage> open_image_file(const std::string& host_path, std::string* why,
                                           ImageHold hold) {
  bool read_only = false;
  int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    read_only = true;
  }
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return nullptr;
  }
  struct ::stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  // The write bit decides as on a folder disk, also for root.
  if ((st.st_mode & S_IWUSR) == 0) read_only = true;
  if (hold != ImageHold::none) {
    int r;
    do r = ::flock(fd, hold == ImageHold::shared ? LOCK_SH : LOCK_EX);
    while (r != 0 && errno == EINTR);
  }
  return std::make_unique<FileImage>(fd, uint64_t(st.st_size), read_only);
}

bool make_image_file(const std::string& host_path, uint64_t bytes, std::string* why) {
  int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (::ftruncate(fd, off_t(bytes)) != 0) {
    if (why) *why = std::strerror(errno);
    ::close(fd);
    ::unlink(host_path.c_str());
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace dos
