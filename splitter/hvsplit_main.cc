// HVSPLIT.EXE: cuts one file into numbered split files.
#include "platform/dos.h"
#include "splitter/command_line.h"
#include "splitter/console.h"
#include "splitter/real_bios_port.h"
#include "splitter/real_dos_port.h"
#include "splitter/splitter_program.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  // A drive that is not ready makes the call fail; the run reports it in its own words.
  dos::set_critical_error_mode(dos::CriticalErrorMode::fail);
  hvsplit::RealBiosPort bios;
  hvsplit::RealDosPort dos_port;
  hvsplit::Console console(bios, [](uint8_t code) { dos::exit(code); });
  int code =
      hvsplit::run_splitter(console, dos_port, hvsplit::split_command_tail(dos::command_tail()));
  dos::exit(static_cast<uint8_t>(code));
}
