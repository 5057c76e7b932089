// test-video: the three adapter probes and the mode query, reported on standard output.
#include <cstdio>

#include "platform/bios.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  bios::Registers r;
  char text[160];
  r.ax = 0x0F00;
  bios::int10(r);
  int mode = r.al();
  r = {};
  r.ax = 0x1C00;
  r.cx = 0x0007;
  bios::int10(r);
  int p1 = r.al() == 0x1C;
  r = {};
  r.ax = 0x1200;
  r.bx = 0x0032;
  bios::int10(r);
  int p2 = r.al() == 0x12;
  r = {};
  r.ax = 0x1200;
  r.bx = 0x0010;
  r.cx = 0xFFFF;
  bios::int10(r);
  int p3 = r.cx != 0xFFFF;
  std::snprintf(text, sizeof text, "mode=%d probes=%d%d%d\r\n", mode, p1, p2, p3);
  dos::write_stdout(text);
  dos::exit(0);
}
