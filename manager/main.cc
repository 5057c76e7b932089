// HV, the zip-run manager: C:\HV\HV.EXE.
#include "manager/command_line.h"
#include "manager/dos_services.h"
#include "manager/entry.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  hv::DosServices services;
  hv::Manager m;
  m.parameters = hv::split_command_line(dos::command_tail());
  if (hv::run_manager(m, services) == hv::Ending::broken) {
    // The keys ended at a key wait (the pause showed its "^C"): the manager ends as
    // DOS ends a program at Ctrl-C, where it stands.
    dos::exit(0, dos::Termination::ctrl_c);
  }
  hv::exit_sequence(m, services);
  dos::exit(0);
}
