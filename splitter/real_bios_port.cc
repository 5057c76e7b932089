#include "splitter/real_bios_port.h"

namespace hvsplit {

void RealBiosPort::int10(bios::Registers& r) {
  bios::int10(r);
}
uint16_t RealBiosPort::peek_screen(uint16_t segment, uint16_t offset) {
  return bios::peek_screen(segment, offset);
}
void RealBiosPort::poke_screen(uint16_t segment, uint16_t offset, uint16_t word) {
  bios::poke_screen(segment, offset, word);
}
uint8_t RealBiosPort::in_port(uint16_t port) {
  return bios::in_port(port);
}
bool RealBiosPort::key_ready() {
  return bios::key_ready();
}
uint16_t RealBiosPort::read_key() {
  return bios::read_key();
}
void RealBiosPort::set_break_handler(bios::BreakHandler handler) {
  bios::set_break_handler(handler);
}
void RealBiosPort::flush() {
  bios::flush_screen();
}
void RealBiosPort::begin_update() {
  bios::begin_screen_update();
}
void RealBiosPort::end_update() {
  bios::end_screen_update();
}

}  // namespace hvsplit
