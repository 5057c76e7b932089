// The real-mode address space of a DOS program: the first megabyte, as the CPU sees
// it with the A20 line off (an address past FFFF:000F wraps to the start, as on an
// 8086, which packed programs of the time rely on). Every access by the services goes
// through here and stays inside it, whatever segment and offset a program hands over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace realmode {

inline constexpr uint32_t megabyte = 0x100000;
// The CPU keeps code it decoded; it marks the small pages of the megabyte that hold some.
inline constexpr int code_page_shift = 8;
inline constexpr uint32_t code_pages = megabyte >> code_page_shift;

inline uint32_t linear(uint16_t segment, uint16_t offset) {
  return (uint32_t{segment} * 16 + offset) & (megabyte - 1);
}

class GuestMemory {
 public:
  GuestMemory()
      : storage_(static_cast<uint8_t*>(std::aligned_alloc(4096, megabyte))),
        code_(new uint8_t[code_pages]()) {
    std::memset(storage_.get(), 0, megabyte);
  }

  // Page-aligned, as the CPU maps it. Whoever writes through it tells the CPU itself.
  uint8_t* data() { return storage_.get(); }

  // Nonzero for a page holding code the CPU decoded, which the CPU marks. A write here
  // into such a page is told to the CPU (`code_written`) before it runs that code again.
  uint8_t* code_page_marks() { return code_.get(); }
  void on_code_written(std::function<void(uint32_t address, uint32_t count)> f) {
    code_written_ = std::move(f);
  }

  uint8_t byte(uint32_t address) const { return storage_.get()[address & (megabyte - 1)]; }
  void set_byte(uint32_t address, uint8_t value) {
    address &= megabyte - 1;
    storage_.get()[address] = value;
    if (code_[address >> code_page_shift]) wrote_code(address, 1);
  }
  uint16_t word(uint32_t address) const {
    return static_cast<uint16_t>(byte(address) | byte(address + 1) << 8);
  }
  void set_word(uint32_t address, uint16_t value) {
    set_byte(address, static_cast<uint8_t>(value));
    set_byte(address + 1, static_cast<uint8_t>(value >> 8));
  }

  uint8_t byte(uint16_t seg, uint16_t off) const { return byte(linear(seg, off)); }
  uint16_t word(uint16_t seg, uint16_t off) const {
    return static_cast<uint16_t>(byte(seg, off) | byte(seg, static_cast<uint16_t>(off + 1)) << 8);
  }
  void set_byte(uint16_t seg, uint16_t off, uint8_t v) { set_byte(linear(seg, off), v); }
  void set_word(uint16_t seg, uint16_t off, uint16_t v) {
    set_byte(seg, off, static_cast<uint8_t>(v));
    set_byte(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
  }

  // Copies between the address space and the host, wrapping at the end of the megabyte.
  void read(uint32_t address, void* out, uint32_t count) const {
    auto* o = static_cast<uint8_t*>(out);
    while (count > 0) {
      address &= megabyte - 1;
      uint32_t n = std::min(count, megabyte - address);
      std::memcpy(o, storage_.get() + address, n);
      o += n, address += n, count -= n;
    }
  }
  void write(uint32_t address, const void* in, uint32_t count) {
    auto* i = static_cast<const uint8_t*>(in);
    while (count > 0) {
      address &= megabyte - 1;
      uint32_t n = std::min(count, megabyte - address);
      std::memcpy(storage_.get() + address, i, n);
      wrote(address, n);
      i += n, address += n, count -= n;
    }
  }

  // A NUL-ended string at seg:off, at most `limit` bytes (DOS paths: 128).
  std::string asciiz(uint16_t seg, uint16_t off, size_t limit = 128) const {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
      uint8_t c = byte(seg, static_cast<uint16_t>(off + i));
      if (c == 0) break;
      s += static_cast<char>(c);
    }
    return s;
  }
  // The same, nullopt when no NUL ends it within `limit` bytes.
  std::optional<std::string> asciiz_within(uint16_t seg, uint16_t off, size_t limit) const {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
      uint8_t c = byte(seg, static_cast<uint16_t>(off + i));
      if (c == 0) return s;
      s += static_cast<char>(c);
    }
    return std::nullopt;
  }
  // Writes the string and its NUL.
  void set_asciiz(uint16_t seg, uint16_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
      set_byte(seg, static_cast<uint16_t>(off + i), static_cast<uint8_t>(s[i]));
    set_byte(seg, static_cast<uint16_t>(off + s.size()), 0);
  }

 private:
  // Bytes [address, address + count) inside the megabyte were written.
  void wrote(uint32_t address, uint32_t count) {
    for (uint32_t p = address >> code_page_shift; p <= (address + count - 1) >> code_page_shift;
         ++p) {
      if (code_[p]) return wrote_code(address, count);
    }
  }
  void wrote_code(uint32_t address, uint32_t count) {
    if (code_written_) code_written_(address, count);
  }

  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> storage_;
  std::unique_ptr<uint8_t[]> code_;
  std::function<void(uint32_t, uint32_t)> code_written_;
};

}  // namespace realmode
