// The two kinds of file the archive code reads and writes, kept apart from DOS so
// that the ZIP reading and writing can be tested on memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ziplib {

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual std::optional<uint64_t> size() = 0;
  virtual bool seek(uint64_t position) = 0;
  // Bytes read (0 at the end), or -1 on a read error.
  virtual int64_t read(void* buffer, size_t count) = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual bool seek(uint64_t position) = 0;
  // True when all `count` bytes were stored; false on a full disk or an error.
  virtual bool write(const void* buffer, size_t count) = 0;
  // Ends the file at the current position: bytes beyond it (an abandoned entry
  // longer than what was written over it) are dropped.
  virtual bool truncate() = 0;
};

// A file held in memory, for tests and small pieces.
class MemoryInput : public InputStream {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<uint64_t> size() override { return bytes_.size(); }
  bool seek(uint64_t position) override;
  int64_t read(void* buffer, size_t count) override;

 private:
  std::string bytes_;
  uint64_t position_ = 0;
};

class MemoryOutput : public OutputStream {
 public:
  // `capacity`: the bytes that fit, as on a disk that fills up.
  explicit MemoryOutput(uint64_t capacity = UINT64_MAX) : capacity_(capacity) {}
  bool seek(uint64_t position) override;
  bool write(const void* buffer, size_t count) override;
  bool truncate() override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  uint64_t position_ = 0;
  uint64_t capacity_;
};

}  // namespace ziplib
