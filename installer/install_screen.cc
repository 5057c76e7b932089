#include "installer/install_screen.h"

#include "platform/bios.h"

namespace install {

void clear_screen() {
  bios::set_video_mode(bios::video_mode());
}

void show_failure_screen() {
  // Rows and columns count from 0 for the BIOS.
  bios::set_cursor(10, 0);
  bios::write_tty("The drive mvst be specified as C: or c:\r\n");
  bios::set_cursor(12, 0);
  bios::write_tty("Type INSTALL C: <enter> \r\n");
  bios::set_cursor(21, 0);
  // INT 16h gives an extended key whole, so none of it is left for the prompt.
  bios::read_key();
}

}  // namespace install
