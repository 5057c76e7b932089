// test-keys: reads keys and shows each on standard output until "q".
// "dos" (default): INT 21h/08h codes (Ctrl-C ends the program); "raw": INT 21h/07h;
// "bios": INT 16h words in hex.
#include <cstdio>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  auto words = dos::tail_words();
  std::string mode = words.empty() ? "dos" : words[0];
  for (;;) {
    char text[32];
    int ch;
    if (mode == "bios") {
      uint16_t k = bios::read_key();
      std::snprintf(text, sizeof text, "%04X\r\n", k);
      ch = k & 0xFF;
    } else {
      ch = mode == "raw" ? dos::read_key_raw() : dos::read_key();
      std::snprintf(text, sizeof text, "%d\r\n", ch);
    }
    dos::write_stdout(text);
    if (ch == 'q') break;
  }
  dos::exit(0);
}
