#include "dos_file.h"

namespace ziplib {

std::mutex& dos_lock() {
  static std::mutex m;
  return m;
}

void print(std::string_view text) {
  std::lock_guard lock(dos_lock());
  dos::write_stdout(text);
}

DosInput::DosInput(std::string_view path) {
  std::lock_guard lock(dos_lock());
  auto h = dos::open(path, dos::Access::read);
  if (h) handle_ = *h;
  else error_ = h.error();
}

DosInput::~DosInput() {
  if (handle_ < 0) return;
  std::lock_guard lock(dos_lock());
  dos::close(handle_);
}

std::optional<uint64_t> DosInput::size() {
  if (handle_ < 0) return std::nullopt;
  std::lock_guard lock(dos_lock());
  auto s = dos::file_size(handle_);
  if (!s) return std::nullopt;
  return *s;
}

bool DosInput::seek(uint64_t position) {
  if (handle_ < 0) return false;
  std::lock_guard lock(dos_lock());
  auto r = dos::seek(handle_, static_cast<int64_t>(position), dos::Origin::start);
  return r && *r == position;
}

int64_t DosInput::read(void* buffer, size_t count) {
  if (handle_ < 0) return -1;
  std::lock_guard lock(dos_lock());
  auto r = dos::read(handle_, buffer, static_cast<uint32_t>(count));
  if (!r) {
    error_ = r.error();
    return -1;
  }
  return *r;
}

DosOutput::DosOutput(std::string_view path) {
  std::lock_guard lock(dos_lock());
  auto h = dos::create(path);
  if (h) handle_ = *h;
  else error_ = h.error();
}

DosOutput::~DosOutput() { close(); }

bool DosOutput::close() {
  if (handle_ < 0) return true;
  std::lock_guard lock(dos_lock());
  dos::Error e = dos::close(handle_);
  handle_ = -1;
  if (e != dos::Error::none) error_ = e;
  return e == dos::Error::none;
}

bool DosOutput::seek(uint64_t position) {
  if (handle_ < 0) return false;
  std::lock_guard lock(dos_lock());
  auto r = dos::seek(handle_, static_cast<int64_t>(position), dos::Origin::start);
  return r && *r == position;
}

bool DosOutput::write(const void* buffer, size_t count) {
  if (handle_ < 0) return false;
  std::lock_guard lock(dos_lock());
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

}  // namespace ziplib
