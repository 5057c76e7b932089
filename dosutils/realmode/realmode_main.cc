// The x86 real-mode core of our PC: runs one DOS program (.COM or MZ .EXE) on the
// platform's DOS, BIOS, screen and keyboard, or hands it to DOSBox when the machine
// lists it there. The platform starts it for every DOS
// program that is not one of the machine's host programs; from a host shell it takes
// the program's DOS path and then its arguments:
//   realmode C:\TOOLS\SORT.EXE /R INPUT.TXT
#include <cstdio>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "realmode/machine.h"

namespace {

// Started by the PC, the program path is the DOS program's full path ("C:\X.EXE");
// from a host shell it is only our own name.
bool started_by_the_pc(const std::string& path) {
  return path.find(':') != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  std::string program = dos::program_path();
  std::string tail = dos::command_tail();
  if (!started_by_the_pc(program)) {
    // From a host shell: the first word is the program.
    size_t b = tail.find_first_not_of(" \t");
    if (b == std::string::npos) {
      std::fprintf(stderr, "usage: realmode PROGRAM.COM|PROGRAM.EXE [arguments]\n");
      return 1;
    }
    size_t e = tail.find_first_of(" \t", b);
    program = tail.substr(b, e == std::string::npos ? std::string::npos : e - b);
    tail = e == std::string::npos ? std::string() : tail.substr(e);
  }
  auto full = dos::full_path(program);
  if (full) program = *full;
  // A program of the machine's DOSBox list starts there straight away; without DOSBox
  // (or with dosbox=off) it runs here, and what it lacks ends it as for any other.
  if (full && dos::listed_for_dosbox(program) && dos::dosbox_use() == dos::DosboxUse::ready) {
    auto word = dos::run_in_dosbox(program, tail);
    if (word) dos::exit(static_cast<uint8_t>(*word));
    bios::write_tty("DOSBox did not run " + program + ": " + word.error() + "\r\n");
    dos::exit(0xFF, dos::Termination::critical_abort);
  }
  realmode::Machine machine;
  if (!machine.error().empty()) {
    dos::tell_user("This PC cannot run DOS programs: " + machine.error());
    dos::exit(0xFF, dos::Termination::critical_abort);
  }
  uint16_t error = machine.run(program, tail);
  dos::exit_not_loaded(static_cast<dos::Error>(error), program);
}
