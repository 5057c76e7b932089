// Disks, verify, the DOS version and the error texts.

#include <string>

#include "dos/drive.h"
#include "dos/file_services.h"
#include "dosrules/errors.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/dos.h"

namespace dos {

using namespace file_services;

void disk_reset() {
  settle_files();
}

// ---------------------------------------------------------------- disks

Result<DiskFree> disk_free(int drive) {
  auto d = mount(drive);
  if (!d) return d.error();
  return (*d)->disk_free();
}

std::string version_text() {
  const Version v = version();
  const std::string minor = std::to_string(v.minor);
  return std::to_string(v.major) + "." + (minor.size() < 2 ? "0" + minor : minor);
}

bool get_verify() {
  return state().verify != 0;
}
void set_verify(bool on) {
  state().verify = on ? 1 : 0;
}

const char* error_text(Error e) {
  return error_message(static_cast<int>(e));
}

}  // namespace dos
