// The DOS path resolver and the host drive beneath it, on any path and current
// directory: what the resolver gives is a drive and plain 8.3 components, and
// whatever the drive makes of them (a host path, a file opened, a file or directory
// made) lies inside the drive's folder, also where a host link in the drive points
// out of it.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_path.h"
#include "dosrules/names.h"
#include "fuzz/fuzz_check.h"
#include "host/host_drive.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
  fs::path root, drive, outside;
};

const Folders& folders() {
  static const Folders f = [] {
    Folders f;
    f.root = fuzz::run_folder();
    f.drive = f.root / "C";
    f.outside = f.root / "OUT";
    fs::create_directories(f.outside);
    std::ofstream(f.outside / "SECRET.TXT") << "x";
    return f;
  }();
  return f;
}

bool inside(const fs::path& drive, const std::string& host) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return false;
  std::string d = fs::canonical(drive).string() + "/";
  return (real.string() + "/").compare(0, d.size(), d) == 0;
}

void check_fd(const fs::path& drive, int fd, const std::string& what) {
  char link[4096];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  FUZZ_CHECK(n > 0, what);
  link[n] = 0;
  FUZZ_CHECK(inside(drive, link), what + " -> " + link);
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& f = folders();
  FuzzedDataProvider in(data, size);
  // The current directory as DOS left it, or as the host folder a host shell started
  // in (any host name, which holds no NUL).
  std::string current = in.ConsumeRandomLengthString(64);
  std::erase(current, '\0');
  int current_drive = in.ConsumeIntegralInRange<int>(0, 4);
  bool wildcards = in.ConsumeBool();
  std::string path = in.ConsumeRemainingBytesAsString();

  auto resolved = dos::resolve_path(
      path, current_drive, [&](int) { return current; }, wildcards, 3);
  if (!resolved) return 0;
  FUZZ_CHECK(resolved->drive >= 0 && resolved->drive < 3, path);
  // A current directory that is a host folder's name (no DOS name) stays as it is;
  // every other component is an 8.3 name.
  bool dos_current = true;
  for (const std::string& c : dos::split_directory(current))
    dos_current = dos_current && (c == "." || c == ".." || dos::dos_name(c).has_value());
  for (const std::string& c : resolved->components) {
    FUZZ_CHECK(!c.empty() && c != "." && c != "..", path);
    FUZZ_CHECK(c.find_first_of("/\\") == std::string::npos && c.find('\0') == std::string::npos,
               path + " -> " + c);
    if (dos_current)
      FUZZ_CHECK(c.size() <= 12 && c.find(':') == std::string::npos, path + " -> " + c);
  }
  // The text of the path resolves to itself.
  if (dos_current) {
    auto again = dos::resolve_path(
        resolved->text(), current_drive, [&](int) { return current; }, wildcards, 3);
    FUZZ_CHECK(again && again->text() == resolved->text(), path + " -> " + resolved->text());
  }
  if (wildcards && resolved->text().find_first_of("*?") != std::string::npos) return 0;

  // A drive with a directory, a file and two links out of it.
  std::error_code ec;
  fs::remove_all(f.drive, ec);
  fs::create_directories(f.drive / "GAME");
  std::ofstream(f.drive / "GAME" / "README.TXT") << "x";
  fs::create_directory_symlink(f.outside, f.drive / "OUT", ec);
  fs::create_directory_symlink("../..", f.drive / "GAME" / "UP", ec);
  dos::HostDrive drive(f.drive.string());
  const dos::DrivePath& p = resolved->components;

  if (auto host = drive.host_path(p)) FUZZ_CHECK(inside(f.drive, *host), path + " -> " + *host);
  std::string host;
  if (auto fd = drive.open(p, dos::Access::read, &host)) {
    FUZZ_CHECK(inside(f.drive, host), path + " -> " + host);
    check_fd(f.drive, *fd, path);
  }
  if (auto fd = drive.create(p, 0, false, &host)) {
    FUZZ_CHECK(inside(f.drive, host), path + " -> " + host);
    check_fd(f.drive, *fd, path);
  }
  (void)drive.make_directory(p);
  (void)drive.remove(p);
  // Nothing outside the drive changed.
  size_t outside = 0;
  for (auto& e : fs::directory_iterator(f.outside)) {
    (void)e;
    ++outside;
  }
  FUZZ_CHECK(outside == 1 && fs::file_size(f.outside / "SECRET.TXT") == 1, path);
  size_t top = 0;
  for (auto& e : fs::directory_iterator(f.root)) {
    (void)e;
    ++top;
  }
  FUZZ_CHECK(top == 2, path);
  return 0;
}
