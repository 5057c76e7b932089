// A floppy image of any bytes (the start of a disk; the rest reads as zeros): the
// volume opens it or says why not, and then every directory lists, every file reads
// whole or is refused as damaged (never past the disk), the free clusters never pass
// the disk's, and a file written reads back as written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dosrules/names.h"
#include "fuzz/fuzz_check.h"
#include "host/fat_volume.h"

namespace {

void walk(dos::FatVolume& v, const dos::DrivePath& dir, int depth) {
  // A directory that leads back above itself is followed only so far: a DOS walker
  // stops at the longest path DOS allows.
  if (depth > 6) return;
  auto entries = v.list(dir);
  if (!entries) return;
  // A damaged directory may hold one name twice: a lookup finds the first.
  std::map<std::string, uint32_t> first_size;
  for (const auto& e : *entries) first_size.emplace(dos::dos_upper(e.name), e.size);
  for (const auto& e : *entries) {
    dos::DrivePath path = dir;
    path.push_back(e.name);
    if (e.attributes & dos::attr::directory) {
      walk(v, path, depth + 1);
      continue;
    }
    auto bytes = v.read(path);
    if (bytes) FUZZ_CHECK(bytes->size() == first_size[dos::dos_upper(e.name)], e.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(368640, 0);  // a 360K disk's size: the BPB may ask for less or more
  dos::MemoryImage image(bytes);
  auto v = dos::FatVolume::open(image);
  if (!v) {
    FUZZ_CHECK(!v.error().empty(), "");
    return 0;
  }
  dos::FatVolume& volume = **v;
  const dos::DiskFree free = volume.disk_free();
  FUZZ_CHECK(free.free_clusters <= free.total_clusters, "");
  walk(volume, {}, 0);
  const std::vector<uint8_t> text(3000, 'x');
  if (volume.write({"FUZZ.TXT"}, text, dos::attr::archive, dos::DateTime{}) == dos::Error::none) {
    auto back = volume.read({"FUZZ.TXT"});
    FUZZ_CHECK(back && *back == text, "");
    FUZZ_CHECK(volume.free_clusters() <= free.free_clusters, "");
  }
  walk(volume, {}, 0);
  return 0;
}
