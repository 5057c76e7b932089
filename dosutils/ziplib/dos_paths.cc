#include "ziplib/dos_paths.h"

#include <atomic>
#include <cstdio>

#include "dosrules/paths.h"
#include "ziplib/dos_file.h"

namespace ziplib {

std::string too_deep_reason() {
  return "its path is longer than the " + std::to_string(dos::max_directory_path) +
         " characters DOS allows";
}

std::optional<Temporary> create_temporary(const std::string& dir, const std::string& prefix,
                                          uint8_t attributes) {
  // Each try starts past the names this program took last, so that threads making
  // temporaries side by side seldom try a taken one.
  static std::atomic<int> next{0};
  int start = next.fetch_add(1);
  for (int k = 0; k < 99999; ++k) {
    int i = (start + k) % 99999 + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%s%05d.$$$", prefix.c_str(), i);
    std::string path = dos::join_path(dir, name);
    auto h = dos::create_temporary_file(path, attributes);
    if (h) {
      Temporary t;
      t.path = path;
      t.handle = h->handle;
      auto hold = dos::duplicate(h->handle);
      t.hold = hold ? *hold : -1;
      t.interrupt_token = h->token;
      return t;
    }
    if (h.error() != dos::Error::file_exists && h.error() != dos::Error::access_denied &&
        h.error() != dos::Error::sharing_violation)
      return std::nullopt;
  }
  return std::nullopt;
}

void release_temporary(Temporary& t) {
  dos::keep_on_interrupt(t.interrupt_token);
  t.interrupt_token = -1;
  if (t.hold >= 0) dos::close(t.hold);
  t.hold = -1;
}

bool is_temporary_name(const std::string& name) {
  if (name.size() != 12 || name.substr(8) != ".$$$") return false;
  if (name.compare(0, 3, "PKZ") != 0 && name.compare(0, 3, "PKU") != 0) return false;
  for (size_t i = 3; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool remove_if_stale(const std::string& path) {
  auto h = dos::open(path, dos::Access::read, dos::Share::deny_write);
  if (!h) return false;  // held by a live run (or gone already)
  dos::Error e = dos::remove(path);
  dos::close(*h);
  return e == dos::Error::none;
}

void remove_stale_temporaries(const std::string& dir) {
  dos::FindState st;
  for (auto e = dos::find_first(dos::join_path(dir, "PK??????.$$$"),
                                dos::attr::hidden | dos::attr::system, st);
       e; e = dos::find_next(st))
    if (is_temporary_name(e->name)) remove_if_stale(dos::join_path(dir, e->name));
}

}  // namespace ziplib
