#include "tests/installer/fake_file_services.h"

FakeFileServices::FakeFileServices() {
  disk.add_directories("C:\\HV");
  change_to("C:\\HV");
}

void FakeFileServices::change_to(std::string_view path) {
  const std::string f = disk.full(path);
  disk.drive = f[0];
  disk.change_directory(f);
}

dos::Result<dos::Handle> FakeFileServices::open(std::string_view path, dos::Access access) {
  using A = hvtest::MemoryDisk::Access;
  return disk.open(path, access == dos::Access::read    ? A::read
                         : access == dos::Access::write ? A::write
                                                        : A::read_write);
}

dos::Result<dos::Handle> FakeFileServices::create_new(std::string_view path) {
  return disk.create_new(path);
}

dos::Result<uint32_t> FakeFileServices::read(dos::Handle h, void* buffer, uint32_t count) {
  return disk.read(h, buffer, count);
}

dos::Result<uint32_t> FakeFileServices::write(dos::Handle h, std::string_view bytes) {
  return disk.write(h, bytes);
}

dos::Error FakeFileServices::close(dos::Handle h) {
  return disk.close(h);
}

dos::Error FakeFileServices::remove(std::string_view path) {
  return disk.remove(path);
}

// The file `to` goes (unless it is read-only), then `from` takes its name.
dos::Error FakeFileServices::replace(std::string_view from, std::string_view to) {
  if (fail_replace) return dos::Error::access_denied;
  if (!disk.has(from)) return dos::Error::file_not_found;
  const std::optional<std::string> f = disk.resolve(from), t = disk.resolve(to);
  if (!t) return dos::Error::path_not_found;
  if ((*f)[0] != (*t)[0]) return dos::Error::not_same_device;
  if (disk.has(*t)) {
    const dos::Error e = disk.remove(*t);
    if (e != dos::Error::none) return e;
  }
  return disk.rename(*f, *t);
}
