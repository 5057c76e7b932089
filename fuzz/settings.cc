// The machine's settings files on any bytes: host-programs.cfg, a floppy drive's
// drive.cfg (with the disk folders beside it) and machine.cfg. The list of host
// programs names full DOS paths and host programs that are a plain name (a program of
// the package) or an absolute host path, never with a NUL; listing programs into the
// file keeps every other line as it was. The disk a drive.cfg puts in is one of the
// drive's own disk folders, a plain name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "fuzz/fuzz_check.h"
#include "host/host_programs.h"
#include "host/machine.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

const fs::path& machine() {
  static const fs::path m = [] {
    fs::path root = fuzz::run_folder();
    for (const char* d : {"C", "A", "B"}) fs::create_directories(root / d);
    dos::use_machine(root);
    return root;
  }();
  return m;
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

void check_programs(const std::vector<dos::HostProgram>& programs) {
  for (const auto& p : programs) {
    auto dos_path = dos::resolve_path(p.dos_path, dos::drive_c, [](int) { return "\\"; });
    FUZZ_CHECK(dos_path && dos_path->text() == p.dos_path && !dos_path->components.empty(),
               p.dos_path);
    const std::string& h = p.host_program;
    FUZZ_CHECK(h.find('\0') == std::string::npos, h);
    if (h.front() != '/') FUZZ_CHECK(fuzz::plain_host_name(h), h);
  }
}

void check_host_programs(const std::string& text, const std::string& more) {
  auto programs = dos::parse_host_programs(text);
  check_programs(programs);
  auto added = dos::parse_host_programs(more);
  check_programs(added);
  std::string listed = dos::list_host_programs(text, added);
  auto now = dos::parse_host_programs(listed);
  for (const auto& a : added) {
    bool found = false;
    for (const auto& p : now) found = found || p == a;
    FUZZ_CHECK(found, a.dos_path);
  }
  // Every line that names none of the programs added stays as it was.
  std::vector<std::string> after = lines_of(listed);
  size_t at = 0;
  for (const std::string& line : lines_of(text)) {
    auto entry = dos::parse_host_programs(line);
    bool replaced = false;
    for (const auto& a : added)
      replaced = replaced || (entry.size() == 1 && entry[0].dos_path == a.dos_path);
    if (replaced) continue;
    while (at < after.size() && after[at] != line) ++at;
    FUZZ_CHECK(at < after.size(), line);
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& m = machine();
  FuzzedDataProvider in(data, size);
  std::string disk_name = in.ConsumeRandomLengthString(24);
  std::string drive_cfg = in.ConsumeRandomLengthString(256);
  std::string machine_cfg = in.ConsumeRandomLengthString(256);
  std::string programs_more = in.ConsumeRandomLengthString(256);
  std::string programs = in.ConsumeRemainingBytesAsString();

  check_host_programs(programs, programs_more);

  // A drive with two disks and a folder named from the input, its settings as given.
  std::error_code ec;
  fs::remove_all(m / "A", ec);
  fs::create_directories(m / "A" / "DISK1");
  fs::create_directories(m / "A" / "DISK2");
  write_file(m / "A" / "DISK1" / "FILE.TXT", "x");
  if (fuzz::plain_host_name(disk_name)) fs::create_directory(m / "A" / disk_name, ec);
  write_file(m / "A" / "drive.cfg", drive_cfg);
  write_file(m / "machine.cfg", machine_cfg);

  (void)dos::machine_setting("video");
  auto inserted = dos::inserted_disk(dos::drive_a);
  FUZZ_CHECK(inserted.ok(), "");
  if (!inserted->folder.empty()) {
    FUZZ_CHECK(fuzz::plain_host_name(inserted->folder), inserted->folder);
    FUZZ_CHECK(fs::is_directory(m / "A" / inserted->folder), inserted->folder);
  }
  auto set = dos::disk_set(dos::drive_a);
  FUZZ_CHECK(set.ok(), "");
  FUZZ_CHECK(set->inserted >= -1 && set->inserted < static_cast<int>(set->disks.size()), "");
  for (const std::string& d : set->disks) FUZZ_CHECK(fuzz::plain_host_name(d), d);
  // The next disk, as the hotkey puts it in: always one of the set.
  FUZZ_CHECK(dos::insert_next_disk(dos::drive_a) == dos::Error::none, "");
  auto next = dos::inserted_disk(dos::drive_a);
  FUZZ_CHECK(next.ok() && !next->folder.empty(), drive_cfg);
  return 0;
}
