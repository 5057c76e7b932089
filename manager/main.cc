// HV, the zip-run manager: C:\HV\HV.EXE.
#include "command_line.h"
#include "dos.h"
#include "entry.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  hv::Manager m;
  m.parameters = hv::split_command_line(dos::command_tail());
  hv::run_manager(m);
}
