// The file search: the first and next entries, every entry at once, and whether a
// path names a directory.

#include <algorithm>
#include <cstdint>
#include <string>

#include "dos/drive.h"
#include "dos/file_services.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace dos {

using namespace file_services;

// ---------------------------------------------------------------- file search

Result<FindEntry> find_first(std::string_view pattern, uint8_t attributes, FindState& state) {
  state = FindState{};
  auto t = target(pattern, true);
  if (!t) return t.error();
  if (t->path.components.empty()) return Error::file_not_found;
  std::string last = t->path.components.back();
  DrivePath dir(t->path.components.begin(), t->path.components.end() - 1);
  if (!has_wildcards(last)) {
    if (auto dev = device_name(last)) {
      // Device names are found in every directory that exists.
      if (!dir.empty()) {
        auto e = t->drive->stat(dir);
        if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
      }
      FindEntry e;
      e.name = *dev;
      state.entries.push_back(e);
      state.next = 1;
      return e;
    }
  }
  if (attributes == attr::volume_label) {
    // Only an image disk has a label, found by a search of its root; a folder disk none.
    std::string label = t->path.components.size() == 1 ? t->drive->volume_label() : "";
    if (label.empty()) return Error::no_more_files;
    FindEntry e;
    // Shown as an 8.3 name: its ninth character on after a dot.
    e.name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    e.attributes = attr::volume_label;
    state.entries.push_back(e);
    state.next = 1;
    return e;
  }
  const uint8_t special = attr::hidden | attr::system | attr::directory;
  if (!has_wildcards(last)) {
    // One name: looked up, not searched for, so a program that asks after each of its
    // files costs the same in a big directory as in a small one.
    auto e = t->drive->stat(t->path.components);
    if (!e)
      return e.error() == Error::path_not_found ? Error::path_not_found : Error::no_more_files;
    if ((e->attributes & special & ~attributes) != 0) return Error::no_more_files;
    FindEntry f;
    f.name = e->name;
    f.attributes = e->attributes;
    f.size = static_cast<uint32_t>(std::min<uint64_t>(e->size, UINT32_MAX));
    f.time = e->time;
    f.host_link = e->host_link;
    state.entries.push_back(f);
    state.next = 1;
    return f;
  }
  auto list = t->drive->list(dir);
  if (!list) return Error::path_not_found;
  for (const auto& e : *list) {
    if ((e.attributes & special & ~attributes) != 0) continue;
    if (!wildcard_match(last, e.name)) continue;
    FindEntry f;
    f.name = e.name;
    f.attributes = e.attributes;
    f.size = static_cast<uint32_t>(std::min<uint64_t>(e.size, UINT32_MAX));
    f.time = e.time;
    f.host_link = e.host_link;
    state.entries.push_back(std::move(f));
  }
  if (state.entries.empty()) return Error::no_more_files;
  state.next = 1;
  return state.entries.front();
}

Result<FindEntry> find_next(FindState& state) {
  if (state.next >= state.entries.size()) return Error::no_more_files;
  return state.entries[state.next++];
}

Result<std::vector<FindEntry>> find_all(std::string_view pattern, uint8_t attributes) {
  FindState state;
  auto entry = find_first(pattern, attributes, state);
  if (!entry) return entry.error();
  std::vector<FindEntry> entries;
  for (; entry; entry = find_next(state)) entries.push_back(*entry);
  return entries;
}

bool is_directory(std::string_view path) {
  if (path.empty()) return true;
  char last = path.back();
  if (last == '\\' || last == '/' || last == ':') return true;
  const std::string name = file_part(path);
  if (name == "." || name == "..") return true;
  auto a = get_attributes(path);
  return a && (*a & attr::directory);
}

}  // namespace dos
