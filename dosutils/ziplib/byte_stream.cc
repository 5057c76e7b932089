#include "ziplib/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace ziplib {

bool MemoryInput::seek(uint64_t position) {
  if (position > bytes_.size()) return false;
  position_ = position;
  return true;
}

int64_t MemoryInput::read(void* buffer, size_t count) {
  size_t n = std::min<uint64_t>(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<int64_t>(n);
}

bool MemoryOutput::seek(uint64_t position) {
  position_ = position;
  return true;
}

bool MemoryOutput::write(const void* buffer, size_t count) {
  uint64_t end = position_ + count;
  uint64_t fits = end <= capacity_ ? count : (position_ < capacity_ ? capacity_ - position_ : 0);
  if (bytes_.size() < position_ + fits) bytes_.resize(position_ + fits);
  std::memcpy(bytes_.data() + position_, buffer, fits);
  position_ += fits;
  return fits == count;
}

bool MemoryOutput::truncate() {
  if (bytes_.size() > position_) bytes_.resize(position_);
  return true;
}

}  // namespace ziplib
