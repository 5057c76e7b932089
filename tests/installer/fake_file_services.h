// An in-memory disk for the installer's file flow: files by full DOS path, read-only
// files, a free-space limit per drive (a write past it stores what fits, as DOS
// does), and a replace that can be made to fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "file_services.h"

class FakeFileServices : public install::FileServices {
 public:
  // Relative names are taken in this directory.
  std::string current_directory = "C:\\HV\\";
  std::map<std::string, std::string> files;  // "C:\AUTOEXEC.BAT" -> bytes
  std::set<std::string> read_only;
  std::map<char, uint64_t> free_bytes;  // a drive without an entry never fills up
  bool fail_replace = false;

  // The full upper-case path of a DOS path.
  std::string full(std::string_view path) const;
  bool exists(std::string_view path) const { return files.count(full(path)) != 0; }
  std::string content(std::string_view path) const;
  int open_handles() const { return static_cast<int>(open_.size()); }

  dos::Result<dos::Handle> open(std::string_view path, dos::Access access) override;
  dos::Result<dos::Handle> create_new(std::string_view path) override;
  dos::Result<uint32_t> read(dos::Handle h, void* buffer, uint32_t count) override;
  dos::Result<uint32_t> write(dos::Handle h, std::string_view bytes) override;
  dos::Error close(dos::Handle h) override;
  dos::Error remove(std::string_view path) override;
  dos::Error replace(std::string_view from, std::string_view to) override;

 private:
  struct OpenFile {
    std::string path;
    dos::Access access;
    size_t position = 0;
  };
  void give_back(const std::string& path, uint64_t bytes);
  std::map<dos::Handle, OpenFile> open_;
  dos::Handle next_handle_ = 5;
};
