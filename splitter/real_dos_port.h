// DosPort on the DOS of our PC.
#pragma once

#include "splitter/dos_port.h"

namespace hvsplit {

class RealDosPort : public DosPort {
 public:
  dos::Result<int> open_read(std::string_view path) override;
  dos::Result<int> create(std::string_view path) override;
  dos::Result<uint32_t> read(int handle, void* buffer, uint32_t count) override;
  dos::Result<uint32_t> write(int handle, const void* buffer, uint32_t count) override;
  dos::Error close(int handle) override;
  dos::Result<uint64_t> file_size(int handle) override;
  dos::Error remove(std::string_view path) override;
  FreeSpace free_space(int drive) override;
  dos::Result<std::string> full_path(std::string_view path) override;
  bool get_verify() override;
  void set_verify(bool on) override;
  ClockTime time_of_day() override;
};

}  // namespace hvsplit
