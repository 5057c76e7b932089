// The zip reader and PKUNZIP's naming of what it extracts, on any bytes: a zipfile
// that cannot be read is refused with a reason; every entry's data is read or refused
// with a reason; an entry's name either lands inside the target directory as DOS 8.3
// components, or is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/dos_path.h"
#include "dosrules/names.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos.h"
#include "ziplib/entry_name.h"
#include "ziplib/zip_reader.h"

namespace {

// The 8.3 rules PKUNZIP's names must keep: a name DOS can make, with no separator,
// no wildcard and no drive in it, and no device.
bool dos_file_name(const std::string& n) {
  if (n.empty() || n == "." || n == ".." || dos::device_name(n)) return false;
  size_t dot = n.find('.');
  size_t base = dot == std::string::npos ? n.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::string::npos && (n.size() - dot - 1 == 0 || n.size() - dot - 1 > 3 ||
                                   n.find('.', dot + 1) != std::string::npos))
    return false;
  for (unsigned char c : n)
    if (c < 0x20 ||
        std::string_view("\"*+,/:;<=>?[\\]| ").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

void check_name(const std::string& stored) {
  std::string why;
  auto parts = ziplib::entry_components(stored, why);
  if (!parts) {
    FUZZ_CHECK(!why.empty(), stored);
    return;
  }
  std::string path = "C:\\TARGET";
  for (const std::string& p : *parts) {
    FUZZ_CHECK(!p.empty() && p != "." && p != "..", stored);
    FUZZ_CHECK(p.find_first_of("/\\:") == std::string::npos, stored);
    std::string d = dos::dos_component(p);
    FUZZ_CHECK(dos_file_name(d), stored + " -> " + d);
    path += "\\" + d;
  }
  // Put below the target, the name stays below it: nothing climbs out.
  auto resolved = dos::resolve_path(
      path, dos::drive_c, [](int) { return std::string("\\"); }, false, 3);
  FUZZ_CHECK(resolved.ok(), path);
  FUZZ_CHECK(resolved->components.size() == parts->size() + 1, path);
  FUZZ_CHECK(resolved->components[0] == "TARGET", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool check : {true, false}) {
    ziplib::MemoryInput in(bytes);
    auto reader = ziplib::ZipReader::open(in, check);
    if (!reader) {
      FUZZ_CHECK(!reader.error().empty(), "");
      continue;
    }
    for (size_t i = 0; i < reader->entries().size(); ++i) {
      const ziplib::EntryInfo& e = reader->entries()[i];
      check_name(e.name);
      uint64_t got = 0;
      auto r = reader->read_data(i, [&](const void*, size_t n) {
        got += n;
        return got <= (uint64_t{64} << 20);  // a bomb stops at 64 MB
      });
      if (!r) {
        FUZZ_CHECK(!r.error().empty(), e.name);
        continue;
      }
      // Data read whole matches what the central directory says of it.
      FUZZ_CHECK(got == e.size, e.name);
    }
    if (!check) break;
  }
  return 0;
}
