// test-cd: changes the current drive and directory ("A:", "\HV", "C:\HV").
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  for (const auto& w : dos::tail_words()) {
    if (w.size() == 2 && w[1] == ':') {
      if (dos::set_current_drive(w[0] - 'A') != dos::Error::none) dos::exit(1);
    } else if (dos::change_directory(w) != dos::Error::none) {
      dos::exit(1);
    }
  }
  dos::exit(0);
}
