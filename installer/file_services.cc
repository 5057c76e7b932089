#include "installer/file_services.h"

namespace install {

dos::Result<dos::Handle> DosFileServices::open(std::string_view path, dos::Access access) {
  return dos::open(path, access);
}
dos::Result<dos::Handle> DosFileServices::create_new(std::string_view path) {
  return dos::create_new(path);
}
dos::Result<uint32_t> DosFileServices::read(dos::Handle h, void* buffer, uint32_t count) {
  return dos::read(h, buffer, count);
}
dos::Result<uint32_t> DosFileServices::write(dos::Handle h, std::string_view bytes) {
  return dos::write(h, bytes);
}
dos::Error DosFileServices::close(dos::Handle h) {
  return dos::close(h);
}
dos::Error DosFileServices::remove(std::string_view path) {
  return dos::remove(path);
}
dos::Error DosFileServices::replace(std::string_view from, std::string_view to) {
  return dos::replace(from, to);
}

}  // namespace install
