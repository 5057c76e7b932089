// INSTALL.COM: writes "len" for the installer and starts it (see install_launcher.h).
#include <string>

#include "installer/install_launcher.h"
#include "platform/dos.h"

namespace {

// Writes "len"; false when it could not be written whole.
bool write_len(const std::string& text) {
  dos::Result<dos::Handle> h = dos::create("len");
  if (!h) return false;
  dos::Result<uint32_t> written = dos::write(*h, text);
  bool ok = written && *written == text.size();
  if (dos::close(*h) != dos::Error::none) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  dos::set_critical_error_mode(dos::CriticalErrorMode::fail);

  // When "len" cannot be written, an older "len" must not speak for this command:
  // without one the installer shows its failure screen, which tells the user what
  // to type.
  if (!write_len(install::len_text(install::first_argument(dos::command_tail())))) {
    dos::remove("len");
  }

  const std::string installer = install::installer_path(dos::program_path());
  dos::Result<uint16_t> word = dos::exec(installer, "");
  if (!word) {
    dos::remove("len");
    dos::write_stdout("Cannot start " + installer + ": " + dos::error_text(word.error()) + "\r\n");
    dos::exit(1);
  }
  dos::exit(static_cast<uint8_t>(*word & 0xFF));
}
