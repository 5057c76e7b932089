#include "splitter/real_dos_port.h"

#include "platform/dos.h"

namespace hvsplit {

dos::Result<int> RealDosPort::open_read(std::string_view path) {
  return dos::open(path, dos::Access::read);
}

dos::Result<int> RealDosPort::create(std::string_view path) {
  return dos::create(path);
}

dos::Result<uint32_t> RealDosPort::read(int handle, void* buffer, uint32_t count) {
  return dos::read(handle, buffer, count);
}

dos::Result<uint32_t> RealDosPort::write(int handle, const void* buffer, uint32_t count) {
  return dos::write(handle, buffer, count);
}

dos::Error RealDosPort::close(int handle) {
  return dos::close(handle);
}

dos::Result<uint64_t> RealDosPort::file_size(int handle) {
  return dos::file_size(handle);
}

dos::Error RealDosPort::remove(std::string_view path) {
  return dos::remove(path);
}

FreeSpace RealDosPort::free_space(int drive) {
  int dos_drive = drive == 0 ? dos::current_drive() : drive - 1;
  if (dos_drive < 0 || !dos::drive_exists(dos_drive)) return {};
  dos::Result<dos::DiskFree> free = dos::disk_free(dos_drive);
  if (!free) return {};
  return {true, static_cast<int64_t>(free->free_bytes())};
}

dos::Result<std::string> RealDosPort::full_path(std::string_view path) {
  return dos::full_path(path);
}

bool RealDosPort::get_verify() {
  return dos::get_verify();
}

void RealDosPort::set_verify(bool on) {
  dos::set_verify(on);
}

ClockTime RealDosPort::time_of_day() {
  dos::TimeOfDay t = dos::time_of_day();
  return {t.hour, t.minute, t.second, t.hundredths};
}

}  // namespace hvsplit
