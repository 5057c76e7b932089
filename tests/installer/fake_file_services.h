// The installer's file services on the one in-memory disk of the tests
// (hvtest::MemoryDisk): read-only files, a size per drive (a write past the free space
// stores what fits, as DOS does), and a replace that can be made to fail.
#pragma once

#include <string>
#include <string_view>

#include "installer/file_services.h"
#include "tests/toolkit/memory_disk.h"

class FakeFileServices : public install::FileServices {
 public:
  // Relative names are taken in C:\HV, the current directory.
  FakeFileServices();

  hvtest::MemoryDisk disk;
  bool fail_replace = false;

  // The full upper-case path of a DOS path.
  std::string full(std::string_view path) const { return disk.full(path); }
  bool exists(std::string_view path) const { return disk.has(path); }
  std::string content(std::string_view path) const { return disk.content(path); }
  int open_handles() const { return static_cast<int>(disk.open_handles()); }
  // Makes the directory of `path` current, and its drive ("A:\").
  void change_to(std::string_view path);

  dos::Result<dos::Handle> open(std::string_view path, dos::Access access) override;
  dos::Result<dos::Handle> create_new(std::string_view path) override;
  dos::Result<uint32_t> read(dos::Handle h, void* buffer, uint32_t count) override;
  dos::Result<uint32_t> write(dos::Handle h, std::string_view bytes) override;
  dos::Error close(dos::Handle h) override;
  dos::Error remove(std::string_view path) override;
  dos::Error replace(std::string_view from, std::string_view to) override;
};
