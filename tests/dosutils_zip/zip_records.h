// Zipfiles taken apart and put together byte by byte, apart from the code under test:
// the records of each entry as they stand in a file (to see that an entry went into
// another zipfile unchanged), and small zipfiles with whatever headers a test needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ziplib/deflater.h"

namespace ziptest {

inline uint64_t le(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k)
    v = v << 8 | static_cast<unsigned char>(s.at(at + static_cast<size_t>(k)));
  return v;
}

inline void put(std::string& s, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// One entry as a file holds it.
struct Records {
  std::string central;  // its central header with the offset field blanked
  std::string local;    // local header, data and data descriptor
};

// The entries of a zipfile without ZIP64 records (the last end record in the file, its
// offsets counted from `base`); empty when the file is no such zipfile.
inline std::vector<Records> records_of(const std::string& zip, uint64_t base = 0) {
  std::vector<Records> out;
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > zip.size()) return out;
  size_t count = le(zip, end + 10, 2), at = base + le(zip, end + 16, 4);
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return {};
    size_t length = 46 + le(zip, at + 28, 2) + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    Records r;
    r.central = zip.substr(at, length);
    r.central.replace(42, 4, 4, '\0');
    size_t local = base + le(zip, at + 42, 4);
    size_t span = 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2) + le(zip, at + 20, 4);
    if (le(zip, at + 8, 2) & 0x0008) span += le(zip, local + span, 4) == 0x08074b50 ? 16 : 12;
    r.local = zip.substr(local, span);
    out.push_back(r);
    at += length;
  }
  return out;
}

// An entry of a hand-made zipfile: stored, with the headers' fields as given.
struct HandEntry {
  std::string name;
  std::string data;
  uint16_t flags = 0;
  std::string local_extra, central_extra, comment;
  bool descriptor = false;  // CRC and sizes after the data (flag 8 is set for it)
  bool descriptor_signature = true;
  uint16_t made_by = 0x031E;  // Unix, version 3.0
  uint16_t dos_time = 0x6000, dos_date = 0x5821;
  uint32_t external = 0x81A40000u;  // -rw-r--r--
};

inline HandEntry hand_entry(std::string name, std::string data, uint16_t flags = 0) {
  HandEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.flags = flags;
  return e;
}

inline std::string hand_zip(const std::vector<HandEntry>& entries,
                            const std::string& comment = "") {
  std::string zip, cd;
  for (const HandEntry& e : entries) {
    const uint32_t crc = ziplib::crc32_of(0, e.data.data(), e.data.size());
    const uint16_t flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 0x0008 : 0));
    const uint64_t offset = zip.size();
    auto fields = [&](std::string& h, bool local) {
      put(h, 20, 2);
      put(h, flags, 2);
      put(h, 0, 2);  // stored
      put(h, e.dos_time, 2);
      put(h, e.dos_date, 2);
      const bool blank = local && e.descriptor;
      put(h, blank ? 0 : crc, 4);
      put(h, blank ? 0 : e.data.size(), 4);
      put(h, blank ? 0 : e.data.size(), 4);
      put(h, e.name.size(), 2);
      put(h, (local ? e.local_extra : e.central_extra).size(), 2);
    };
    put(zip, 0x04034b50, 4);
    fields(zip, true);
    zip += e.name + e.local_extra + e.data;
    if (e.descriptor) {
      if (e.descriptor_signature) put(zip, 0x08074b50, 4);
      put(zip, crc, 4);
      put(zip, e.data.size(), 4);
      put(zip, e.data.size(), 4);
    }
    put(cd, 0x02014b50, 4);
    put(cd, e.made_by, 2);
    fields(cd, false);
    put(cd, e.comment.size(), 2);
    put(cd, 0, 2);  // disk
    put(cd, 0, 2);  // internal attributes
    put(cd, e.external, 4);
    put(cd, offset, 4);
    cd += e.name + e.central_extra + e.comment;
  }
  const uint64_t cd_start = zip.size();
  zip += cd;
  put(zip, 0x06054b50, 4);
  put(zip, 0, 4);
  put(zip, entries.size(), 2);
  put(zip, entries.size(), 2);
  put(zip, cd.size(), 4);
  put(zip, cd_start, 4);
  put(zip, comment.size(), 2);
  return zip + comment;
}

}  // namespace ziptest
