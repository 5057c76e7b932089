// Files of our PC as archive streams. The DOS file services are safe on any thread,
// so the compression and extraction threads call them directly; each stream belongs
// to one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "platform/dos.h"
#include "ziplib/byte_stream.h"

namespace ziplib {

// Writes text to standard output (any thread).
void print(std::string_view text);

// Reads through a buffer of its own: the zip reader asks for many small pieces
// (headers, names), each of which would otherwise be a DOS call.
class DosInput : public InputStream {
 public:
  // Opens `path` for reading; check error() afterwards.
  explicit DosInput(std::string_view path);
  ~DosInput() override;
  DosInput(const DosInput&) = delete;
  DosInput& operator=(const DosInput&) = delete;
  dos::Error error() const { return error_; }
  dos::Handle handle() const { return handle_; }
  std::optional<uint64_t> size() override;
  bool seek(uint64_t position) override;
  int64_t read(void* buffer, size_t count) override;

 private:
  bool fill();

  dos::Handle handle_ = -1;
  dos::Error error_ = dos::Error::none;
  std::string buffer_;
  size_t buffer_used_ = 0;     // bytes of buffer_ already handed out
  uint64_t buffer_start_ = 0;  // file position of buffer_[0]
  uint64_t position_ = 0;      // where the next read starts
  // The DOS file pointer always stands at buffer_start_ + buffer_.size().
};

class DosOutput : public OutputStream {
 public:
  // Creates `path`, or empties it (a temporary made by create_temporary).
  explicit DosOutput(std::string_view path);
  // Takes over a handle already open for writing (a temporary file).
  explicit DosOutput(dos::Handle adopted);
  ~DosOutput() override;
  DosOutput(const DosOutput&) = delete;
  DosOutput& operator=(const DosOutput&) = delete;
  dos::Error error() const { return error_; }
  bool seek(uint64_t position) override;
  bool write(const void* buffer, size_t count) override;
  bool truncate() override;
  // Closes the file; false when the close failed (the data may not be on the disk).
  bool close();
  dos::Handle handle() const { return handle_; }
  // Gives the handle up, open, to the caller.
  dos::Handle release() {
    dos::Handle h = handle_;
    handle_ = -1;
    return h;
  }

 private:
  dos::Handle handle_ = -1;
  dos::Error error_ = dos::Error::none;
};

// The CRC-32 of a file's data; nullopt when it cannot be read.
std::optional<uint32_t> crc_of_file(const std::string& path);

}  // namespace ziplib
