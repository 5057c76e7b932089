// install: makes the library directory reachable through the DOS search path by
// appending ";<drive>\HV" to every PATH line of C:\AUTOEXEC.BAT. Its argument comes
// from the first line of the file "len" in the current directory (INSTALL.COM, the
// launcher, writes it). Ends with exit code 0 on every path.
#include "installer/file_services.h"
#include "installer/install_flow.h"
#include "installer/install_screen.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  // A drive that is not ready or a write-protected disk fails the call at once and
  // leads to the failure screen; the user gets no Abort, Retry, Fail question.
  dos::set_critical_error_mode(dos::CriticalErrorMode::fail);

  install::clear_screen();
  install::DosFileServices files;
  if (!install::run_install(files).ok()) {
    install::show_failure_screen();
  } else {
    install::clear_screen();
  }
  dos::exit(0);
}
