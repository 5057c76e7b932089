// BiosPort on the BIOS of our PC.
#pragma once

#include "splitter/bios_port.h"

namespace hvsplit {

class RealBiosPort : public BiosPort {
 public:
  void int10(bios::Registers& r) override;
  uint16_t peek_screen(uint16_t segment, uint16_t offset) override;
  void poke_screen(uint16_t segment, uint16_t offset, uint16_t word) override;
  uint8_t in_port(uint16_t port) override;
  bool key_ready() override;
  uint16_t read_key() override;
  void set_break_handler(bios::BreakHandler handler) override;
  void flush() override;
  void begin_update() override;
  void end_update() override;
};

}  // namespace hvsplit
