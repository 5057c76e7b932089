// test-exit: ends with the exit code of its first word; "int" ends by the interrupt
// signal, "break" takes the interrupt signal with an INT 1Bh handler and ends with 7,
// "ctrlc" as after Ctrl-C, "abort" as after Abort at the critical-error prompt.
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  auto words = dos::tail_words();
  std::string w = words.empty() ? "0" : words[0];
  if (w == "int") std::raise(SIGINT);
  if (w == "break") {
    static volatile bool broken = false;
    bios::set_break_handler([] { broken = true; });
    std::raise(SIGINT);
    dos::exit(broken ? 7 : 1);
  }
  if (w == "ctrlc") dos::exit_ctrl_c();
  if (w == "abort") {
    dos::exit(0, dos::Termination::critical_abort);
  }
  dos::exit(static_cast<uint8_t>(std::atoi(w.c_str())));
}
