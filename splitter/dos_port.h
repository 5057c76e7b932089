// The DOS services the splitter uses, behind a small interface so that the split run
// can be tried against an in-memory disk. RealDosPort (real_dos_port.cc) forwards to
// the DOS of our PC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_types.h"

namespace hvsplit {

struct FreeSpace {
  bool known = false;  // false: the drive cannot be asked (no such drive, no disk)
  int64_t bytes = 0;
};

struct ClockTime {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class DosPort {
 public:
  virtual ~DosPort() = default;
  virtual dos::Result<int> open_read(std::string_view path) = 0;
  virtual dos::Result<int> create(std::string_view path) = 0;
  // Bytes read; 0 at the end of the file.
  virtual dos::Result<uint32_t> read(int handle, void* buffer, uint32_t count) = 0;
  // Bytes stored; fewer than count on a full disk.
  virtual dos::Result<uint32_t> write(int handle, const void* buffer, uint32_t count) = 0;
  virtual dos::Error close(int handle) = 0;
  virtual dos::Result<uint64_t> file_size(int handle) = 0;
  virtual dos::Error remove(std::string_view path) = 0;
  // drive: 1 = A:, 2 = B:, ...; 0 = the current drive.
  virtual FreeSpace free_space(int drive) = 0;
  // The fully qualified upper-case form of a path ("C:\HV\GAME.ZIP").
  virtual dos::Result<std::string> full_path(std::string_view path) = 0;
  virtual bool get_verify() = 0;
  virtual void set_verify(bool on) = 0;
  virtual ClockTime time_of_day() = 0;
};

}  // namespace hvsplit
