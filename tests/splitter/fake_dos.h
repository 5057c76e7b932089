// hvsplit's DOS on the one in-memory disk of the tests, with the clock and the verify
// flag, and faults a test can ask for.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "splitter/dos_port.h"
#include "tests/toolkit/memory_disk.h"

namespace hvsplit_test {

class FakeDos : public hvsplit::DosPort {
 public:
  FakeDos() { disk.capacity.erase('B'); }  // A: and C: only

  // The files and drives (hvtest::MemoryDisk); paths without a drive are on C:, and
  // the current directory of every drive is its root.
  hvtest::MemoryDisk disk;

  void put_file(std::string_view path, std::string data, bool read_only = false) {
    disk.add_file(path, std::move(data),
                  read_only ? dos::attr::read_only : uint8_t{dos::attr::archive});
  }
  bool has(std::string_view path) const { return disk.has(path); }
  const std::string& data(std::string_view path) const { return disk.files.at(disk.full(path)); }

  dos::Result<int> open_read(std::string_view path) override {
    return disk.open(path, hvtest::MemoryDisk::Access::read);
  }
  dos::Result<int> create(std::string_view path) override {
    const std::optional<std::string> name = disk.resolve(path);
    if (name && fail_create.count(*name)) return dos::Error::access_denied;
    dos::Result<int> h = disk.create(path);
    if (!h) return h;
    created.push_back(*name);
    if (on_create) on_create(*name);
    return h;
  }
  dos::Result<uint32_t> read(int handle, void* buffer, uint32_t count) override {
    ++reads;
    if (fail_read_at && reads == fail_read_at) return dos::Error::read_fault;
    return disk.read(handle, buffer, count);
  }
  dos::Result<uint32_t> write(int handle, const void* buffer, uint32_t count) override {
    return disk.write(handle, std::string_view(static_cast<const char*>(buffer), count));
  }
  dos::Error close(int handle) override {
    const std::string name = disk.path_of(handle);
    const dos::Error e = disk.close(handle);
    // The handle is gone either way, as with DOS; the file's last writes may not be.
    return e == dos::Error::none && fail_close.count(name) ? dos::Error::write_fault : e;
  }
  dos::Result<uint64_t> file_size(int handle) override { return disk.size(handle); }
  dos::Error remove(std::string_view path) override { return disk.remove(path); }
  hvsplit::FreeSpace free_space(int drive) override {
    const char letter = drive == 0 ? disk.drive : static_cast<char>('A' + drive - 1);
    const std::optional<int64_t> bytes = disk.free_bytes(letter);
    if (!bytes) return {};
    return {true, *bytes};
  }
  dos::Result<std::string> full_path(std::string_view path) override {
    const std::optional<std::string> f = disk.resolve(path);
    if (!f) return dos::Error::path_not_found;
    return *f;
  }
  bool get_verify() override { return verify; }
  void set_verify(bool on) override {
    verify = on;
    ++verify_sets;
  }
  hvsplit::ClockTime time_of_day() override {
    if (times.empty()) return {};
    hvsplit::ClockTime t = times.front();
    if (times.size() > 1) times.pop_front();
    return t;
  }

  // Faults a test asks for: creating these files (by full path) is refused, closing
  // them fails, the read of this number (from 1) fails.
  std::set<std::string> fail_create;
  std::set<std::string> fail_close;
  long reads = 0, fail_read_at = 0;
  std::vector<std::string> created;  // full paths, in the order they were made
  std::function<void(const std::string&)> on_create;
  bool verify = false;
  int verify_sets = 0;
  std::deque<hvsplit::ClockTime> times;
  size_t open_handles() const { return disk.open_handles(); }
};

}  // namespace hvsplit_test
