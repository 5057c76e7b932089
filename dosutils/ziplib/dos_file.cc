#include "ziplib/dos_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ziplib/deflater.h"

namespace ziplib {

void print(std::string_view text) {
  // One write per line, so the lines of several threads never mix; the console
  // serializes itself.
  dos::write_stdout(text);
}

DosInput::DosInput(std::string_view path) {
  auto h = dos::open(path, dos::Access::read);
  if (h)
    handle_ = *h;
  else
    error_ = h.error();
}

DosInput::~DosInput() {
  if (handle_ < 0) return;
  dos::close(handle_);
}

std::optional<uint64_t> DosInput::size() {
  if (handle_ < 0) return std::nullopt;
  auto s = dos::file_size(handle_);
  if (!s) return std::nullopt;
  return *s;
}

namespace {
constexpr size_t input_buffer_size = 64 * 1024;
}  // namespace

bool DosInput::seek(uint64_t position) {
  if (handle_ < 0) return false;
  if (position >= buffer_start_ && position <= buffer_start_ + buffer_.size()) {
    buffer_used_ = static_cast<size_t>(position - buffer_start_);
    position_ = position;
    return true;
  }
  auto r = dos::seek(handle_, static_cast<int64_t>(position), dos::Origin::start);
  if (!r || *r != position) return false;
  buffer_.clear();
  buffer_used_ = 0;
  buffer_start_ = position_ = position;
  return true;
}

// Refills the buffer from position_; false on a read error.
bool DosInput::fill() {
  uint64_t file_position = buffer_start_ + buffer_.size();
  if (file_position != position_) {
    auto r = dos::seek(handle_, static_cast<int64_t>(position_), dos::Origin::start);
    if (!r || *r != position_) {
      error_ = r ? dos::Error::read_fault : r.error();
      return false;
    }
  }
  buffer_.resize(input_buffer_size);
  auto r = dos::read(handle_, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
  if (!r) {
    buffer_.clear();
    error_ = r.error();
    return false;
  }
  buffer_.resize(*r);
  buffer_start_ = position_;
  buffer_used_ = 0;
  return true;
}

int64_t DosInput::read(void* buffer, size_t count) {
  if (handle_ < 0) return -1;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (buffer_used_ < buffer_.size()) {
      size_t n = std::min(count - done, buffer_.size() - buffer_used_);
      std::memcpy(out + done, buffer_.data() + buffer_used_, n);
      buffer_used_ += n;
      position_ += n;
      done += n;
      continue;
    }
    if (count - done >= input_buffer_size) {
      // A big read goes straight into the caller's buffer.
      uint64_t file_position = buffer_start_ + buffer_.size();
      if (file_position != position_) {
        auto s = dos::seek(handle_, static_cast<int64_t>(position_), dos::Origin::start);
        if (!s || *s != position_) return -1;
      }
      auto r = dos::read(handle_, out + done, static_cast<uint32_t>(count - done));
      if (!r) {
        error_ = r.error();
        return -1;
      }
      position_ += *r;
      buffer_.clear();
      buffer_used_ = 0;
      buffer_start_ = position_;
      done += *r;
      if (*r == 0) break;
      return static_cast<int64_t>(done);
    }
    if (!fill()) return -1;
    if (buffer_.empty()) break;  // the end of the file
  }
  return static_cast<int64_t>(done);
}

DosOutput::DosOutput(std::string_view path) {
  auto h = dos::create(path);
  if (h)
    handle_ = *h;
  else
    error_ = h.error();
}

DosOutput::DosOutput(dos::Handle adopted) : handle_(adopted) {}

DosOutput::~DosOutput() {
  close();
}

bool DosOutput::close() {
  if (handle_ < 0) return true;
  dos::Error e = dos::close(handle_);
  handle_ = -1;
  if (e != dos::Error::none) error_ = e;
  return e == dos::Error::none;
}

bool DosOutput::seek(uint64_t position) {
  if (handle_ < 0) return false;
  auto r = dos::seek(handle_, static_cast<int64_t>(position), dos::Origin::start);
  return r && *r == position;
}

bool DosOutput::write(const void* buffer, size_t count) {
  if (handle_ < 0) return false;
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 30));
    auto r = dos::write(handle_, p, piece);
    if (!r) {
      error_ = r.error();
      return false;
    }
    if (*r < piece) {  // the disk is full
      error_ = dos::Error::write_fault;
      return false;
    }
    p += piece;
    count -= piece;
  }
  return true;
}

bool DosOutput::truncate() {
  if (handle_ < 0) return false;
  // DOS sets a file's end at its file pointer on a write of no bytes.
  auto r = dos::write(handle_, "", 0);
  if (!r) error_ = r.error();
  return r.ok();
}

std::optional<uint32_t> crc_of_file(const std::string& path) {
  DosInput in(path);
  if (in.error() != dos::Error::none) return std::nullopt;
  std::vector<char> buffer(256 * 1024);
  uint32_t crc = 0;
  for (;;) {
    int64_t n = in.read(buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) return crc;
    crc = crc32_of(crc, buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace ziplib
