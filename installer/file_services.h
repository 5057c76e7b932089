// The DOS file services the installer uses, behind a small interface so that its
// file flow can be run against a fake disk (a disk that fills up, a failing rename).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace install {

class FileServices {
 public:
  virtual ~FileServices() = default;
  virtual dos::Result<dos::Handle> open(std::string_view path, dos::Access access) = 0;
  // Creates the file, empty; file_exists when a file of that name is there already
  // (the installer writes only files it made).
  virtual dos::Result<dos::Handle> create_new(std::string_view path) = 0;
  // 0 at the end of the file.
  virtual dos::Result<uint32_t> read(dos::Handle h, void* buffer, uint32_t count) = 0;
  // On a full disk stores what fits and gives that count, as DOS does.
  virtual dos::Result<uint32_t> write(dos::Handle h, std::string_view bytes) = 0;
  virtual dos::Error close(dos::Handle h) = 0;
  virtual dos::Error remove(std::string_view path) = 0;
  // Puts `from` in the place of `to` in one step.
  virtual dos::Error replace(std::string_view from, std::string_view to) = 0;
};

// The real thing: the DOS services of our PC.
class DosFileServices : public FileServices {
 public:
  dos::Result<dos::Handle> open(std::string_view path, dos::Access access) override;
  dos::Result<dos::Handle> create_new(std::string_view path) override;
  dos::Result<uint32_t> read(dos::Handle h, void* buffer, uint32_t count) override;
  dos::Result<uint32_t> write(dos::Handle h, std::string_view bytes) override;
  dos::Error close(dos::Handle h) override;
  dos::Error remove(std::string_view path) override;
  dos::Error replace(std::string_view from, std::string_view to) override;
};

}  // namespace install
