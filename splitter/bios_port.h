// The BIOS services the splitter's console uses, behind a small interface so that the
// console can be tried against a fake adapter. RealBiosPort (real_bios_port.h) forwards
// to the BIOS of our PC.
#pragma once

#include <cstdint>

#include "platform/bios.h"

namespace hvsplit {

class BiosPort {
 public:
  virtual ~BiosPort() = default;
  virtual void int10(bios::Registers& r) = 0;
  virtual uint16_t peek_screen(uint16_t segment, uint16_t offset) = 0;
  virtual void poke_screen(uint16_t segment, uint16_t offset, uint16_t word) = 0;
  virtual uint8_t in_port(uint16_t port) = 0;
  // Interrupts off and on around a cell move on a CGA (nothing to do on our PC).
  virtual void disable_interrupts() {}
  virtual void enable_interrupts() {}
  virtual bool key_ready() = 0;
  virtual uint16_t read_key() = 0;
  virtual void set_break_handler(bios::BreakHandler handler) = 0;
  virtual void flush() {}
  // Cell writes between these two reach the screen together (one write to the terminal).
  virtual void begin_update() {}
  virtual void end_update() {}
};

}  // namespace hvsplit
