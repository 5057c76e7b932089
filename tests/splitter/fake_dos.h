// Files, drives and the clock in memory, for runs of the splitter without a machine.
// Paths are taken from the root of their drive (C: when none is given).
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dos_port.h"
#include "dosrules/names.h"

namespace hvsplit_test {

class FakeDos : public hvsplit::DosPort {
 public:
  struct File {
    std::string data;
    bool read_only = false;
  };

  FakeDos() {
    capacity['A'] = 1457664;
    capacity['C'] = 100'000'000;
  }

  static std::string canonical(std::string_view path) {
    std::string p = dos::dos_upper(path);
    if (p.size() < 2 || p[1] != ':') p = "C:" + p;
    if (p.size() < 3 || p[2] != '\\') p.insert(2, "\\");
    return p;
  }

  void put_file(std::string_view path, std::string data, bool read_only = false) {
    files[canonical(path)] = File{std::move(data), read_only};
  }
  bool has(std::string_view path) const { return files.count(canonical(path)) > 0; }
  const std::string& data(std::string_view path) const { return files.at(canonical(path)).data; }

  dos::Result<int> open_read(std::string_view path) override {
    auto it = files.find(canonical(path));
    if (it == files.end()) return dos::Error::file_not_found;
    return add_handle(it->first, false);
  }
  dos::Result<int> create(std::string_view path) override {
    std::string name = canonical(path);
    if (fail_create.count(name)) return dos::Error::access_denied;
    auto it = files.find(name);
    if (it != files.end() && it->second.read_only) return dos::Error::access_denied;
    files[name] = File{};
    created.push_back(name);
    if (on_create) on_create(name);
    return add_handle(name, true);
  }
  dos::Result<uint32_t> read(int handle, void* buffer, uint32_t count) override {
    ++reads;
    if (fail_read_at && reads == fail_read_at) return dos::Error::read_fault;
    Open& o = handles.at(handle);
    const std::string& d = files.at(o.name).data;
    uint32_t n = o.position >= d.size()
                     ? 0
                     : static_cast<uint32_t>(std::min<size_t>(count, d.size() - o.position));
    std::memcpy(buffer, d.data() + o.position, n);
    o.position += n;
    return n;
  }
  dos::Result<uint32_t> write(int handle, const void* buffer, uint32_t count) override {
    Open& o = handles.at(handle);
    if (!o.writable) return dos::Error::access_denied;
    int64_t room = free_bytes(o.name[0]);
    uint32_t n = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(count, room)));
    std::string& d = files.at(o.name).data;
    d.append(static_cast<const char*>(buffer), n);
    return n;
  }
  dos::Error close(int handle) override {
    auto it = handles.find(handle);
    if (it == handles.end()) return dos::Error::invalid_handle;
    std::string name = it->second.name;
    handles.erase(it);
    // The handle is gone either way, as with DOS; the file's last writes may not be.
    return fail_close.count(name) ? dos::Error::write_fault : dos::Error::none;
  }
  dos::Result<uint64_t> file_size(int handle) override {
    return files.at(handles.at(handle).name).data.size();
  }
  dos::Error remove(std::string_view path) override {
    auto it = files.find(canonical(path));
    if (it == files.end()) return dos::Error::file_not_found;
    if (it->second.read_only) return dos::Error::access_denied;
    files.erase(it);
    return dos::Error::none;
  }
  hvsplit::FreeSpace free_space(int drive) override {
    char letter = drive == 0 ? 'C' : static_cast<char>('A' + drive - 1);
    if (!capacity.count(letter) || no_disk.count(letter)) return {};
    return {true, free_bytes(letter)};
  }
  dos::Result<std::string> full_path(std::string_view path) override { return canonical(path); }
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

  int64_t free_bytes(char drive) const {
    auto it = capacity.find(drive);
    if (it == capacity.end()) return 0;
    int64_t used = 0;
    for (const auto& [name, file] : files) {
      if (name[0] == drive) used += static_cast<int64_t>(file.data.size());
    }
    return it->second - used;
  }

  std::map<std::string, File> files;
  std::map<char, int64_t> capacity;
  std::set<char> no_disk;
  std::set<std::string> fail_create;
  std::set<std::string> fail_close;
  std::vector<std::string> created;
  std::function<void(const std::string&)> on_create;
  long reads = 0, fail_read_at = 0;
  bool verify = false;
  int verify_sets = 0;
  std::deque<hvsplit::ClockTime> times;
  size_t open_handles() const { return handles.size(); }

 private:
  struct Open {
    std::string name;
    size_t position = 0;
    bool writable = false;
  };
  int add_handle(const std::string& name, bool writable) {
    handles[next_handle_] = Open{name, 0, writable};
    return next_handle_++;
  }
  std::map<int, Open> handles;
  int next_handle_ = 5;
};

}  // namespace hvsplit_test
