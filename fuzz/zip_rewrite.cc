// The zip writer fed what the reader took out of any bytes, as PKZIP copies the
// entries of a zipfile it updates: every entry copied raw reads back from the new
// zipfile equal, its name, method, CRC, sizes, time and data, and the new zipfile
// passes the reader's own checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace {

constexpr uint64_t data_cap = uint64_t{16} << 20;

struct Copy {
  ziplib::EntryInfo info;
  std::string raw;
  std::string data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ziplib::MemoryInput in(std::string(reinterpret_cast<const char*>(data), size));
  auto reader = ziplib::ZipReader::open(in);
  if (!reader) return 0;
  std::vector<Copy> copies;
  for (size_t i = 0; i < reader->entries().size(); ++i) {
    if (reader->encrypted(i)) continue;
    Copy c;
    c.info = reader->entries()[i];
    if (c.info.compressed_size > data_cap || c.info.size > data_cap) continue;
    auto into = [](std::string& s) {
      return [&s](const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return s.size() <= data_cap;
      };
    };
    // Only an entry that reads sound is copied: PKZIP drops a damaged one with a word.
    if (!reader->read_raw(i, into(c.raw)) || !reader->read_data(i, into(c.data))) continue;
    copies.push_back(std::move(c));
  }

  // A small ZIP64 limit as well, so that those records are written too.
  for (uint64_t limit : {uint64_t{0xFFFFFFFFu}, uint64_t{64}}) {
    ziplib::MemoryOutput out;
    ziplib::ZipWriter w(out, limit);
    std::vector<ziplib::EntryInfo> order;
    for (Copy& c : copies) {
      ziplib::EntryInfo e = c.info;
      FUZZ_CHECK(w.add(e, c.raw.data(), c.raw.size()), e.name);
      order.push_back(e);
    }
    FUZZ_CHECK(w.finish(order), "");

    ziplib::MemoryInput back_in(out.bytes());
    auto back = ziplib::ZipReader::open(back_in);
    FUZZ_CHECK(back.ok(), back.error());
    FUZZ_CHECK(back->entries().size() == copies.size(), "");
    for (size_t i = 0; i < copies.size(); ++i) {
      const ziplib::EntryInfo& a = copies[i].info;
      const ziplib::EntryInfo& b = back->entries()[i];
      FUZZ_CHECK(a.name == b.name, a.name + " / " + b.name);
      FUZZ_CHECK(a.method == b.method, a.name);
      FUZZ_CHECK(a.crc == b.crc, a.name);
      FUZZ_CHECK(a.size == b.size, a.name);
      FUZZ_CHECK(a.compressed_size == b.compressed_size, a.name);
      FUZZ_CHECK(a.dos_date == b.dos_date && a.dos_time == b.dos_time, a.name);
      FUZZ_CHECK(a.attributes == b.attributes, a.name);
      std::string got;
      auto r = back->read_data(i, [&](const void* p, size_t n) {
        got.append(static_cast<const char*>(p), n);
        return true;
      });
      FUZZ_CHECK(r.ok(), a.name + ": " + r.error());
      FUZZ_CHECK(got == copies[i].data, a.name);
    }
  }
  return 0;
}
