// The program's file handles: the numbers a DOS program holds, each standing for a
// handle of the platform's file services. A program can only use a number that one
// of its own opens (or the standard handles) gave it, so nothing reaches a host file
// but through the machine's drives. Handles 0, 1 and 2 are the platform's standard
// handles themselves, so a child started by EXEC inherits what the program redirected.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dos.h"

namespace realmode {

enum class HandleKind : uint8_t { file, device, console };

struct OpenHandle {
  dos::Handle platform = -1;
  HandleKind kind = HandleKind::file;
  uint8_t drive = 2;  // 0 = A:, for the device information word
  bool written = false;
};

class HandleTable {
 public:
  static constexpr uint16_t limit = 255;

  // 0-2 the standard handles, 3 AUX and 4 PRN (both NUL on this PC).
  void open_standard();

  // The open handle behind a number; nullopt when the program holds no such number.
  std::optional<OpenHandle> get(uint16_t h) const;
  OpenHandle* find(uint16_t h);
  // Gives the lowest free number to a platform handle the program now holds.
  dos::Result<uint16_t> add(OpenHandle handle);
  dos::Error close(uint16_t h);
  dos::Result<uint16_t> duplicate(uint16_t h);             // INT 21h/45h
  dos::Error force_duplicate(uint16_t from, uint16_t to);  // INT 21h/46h
  // INT 21h/44h/00h: the device information word.
  uint16_t device_information(uint16_t h);
  void set_size(uint16_t count);  // INT 21h/67h
  uint16_t size() const { return static_cast<uint16_t>(slots_.size()); }

 private:
  dos::Result<uint16_t> place(OpenHandle handle, uint16_t slot);
  std::vector<std::optional<OpenHandle>> slots_ = std::vector<std::optional<OpenHandle>>(20);
};

}  // namespace realmode
