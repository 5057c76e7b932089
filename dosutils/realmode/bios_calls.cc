// The BIOS services: video (INT 10h) through the platform's screen, the keyboard
// (INT 16h) through its key queue, the clock (INT 1Ah), the system services (INT 15h)
// and the multiplex interrupt (INT 2Fh) as a PC without memory managers answers.
#include <chrono>
#include <thread>

#include "platform/bios.h"
#include "platform/dos.h"
#include "realmode/machine.h"

namespace realmode {

namespace {

std::string hex2(unsigned v) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[(v >> 4) & 15], digits[v & 15], 'h'};
}

uint8_t bcd(unsigned v) {
  return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

bios::Registers to_bios(const Registers& r) {
  bios::Registers b;
  b.ax = r.ax, b.bx = r.bx, b.cx = r.cx, b.dx = r.dx;
  return b;
}

void from_bios(const bios::Registers& b, Registers& r) {
  r.ax = b.ax, r.bx = b.bx, r.cx = b.cx, r.dx = b.dx;
}

void platform_int10(Registers& r) {
  bios::Registers b = to_bios(r);
  bios::int10(b);
  from_bios(b, r);
}

// INT 10h/13h: a string at ES:BP written at row DH, column DL.
void write_string(Machine& m, Registers& r) {
  int row0 = bios::cursor_row(), col0 = bios::cursor_column();
  bios::set_cursor(r.dh(), r.dl());
  bool attributes = r.al() & 0x02;
  uint16_t off = r.bp;
  uint8_t attribute = r.bl();
  bios::begin_screen_update();
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint8_t c = m.memory.byte(r.es, off++);
    if (attributes) attribute = m.memory.byte(r.es, off++);
    if (c == 7 || c == 8 || c == 10 || c == 13) {
      bios::teletype(c);
      continue;
    }
    bios::Registers cell;
    cell.ax = static_cast<uint16_t>(0x0900 | c);
    cell.bx = attribute;
    cell.cx = 1;
    bios::int10(cell);
    int row = bios::cursor_row(), col = bios::cursor_column() + 1;
    if (col >= 80) {
      col = 0;
      if (++row >= 25) {
        bios::set_cursor(24, 79);
        bios::teletype('\n');
        row = 24;
      }
    }
    bios::set_cursor(row, col);
  }
  bios::end_screen_update();
  if (!(r.al() & 0x01)) bios::set_cursor(row0, col0);
}

// INT 10h/1Bh: the VGA's state information into ES:DI.
void state_information(Machine& m, Registers& r) {
  for (uint16_t i = 0; i < 64; ++i) m.memory.set_byte(r.es, static_cast<uint16_t>(r.di + i), 0);
  auto put = [&](unsigned at, uint16_t v) {
    m.memory.set_word(r.es, static_cast<uint16_t>(r.di + at), v);
  };
  auto put8 = [&](unsigned at, uint8_t v) {
    m.memory.set_byte(r.es, static_cast<uint16_t>(r.di + at), v);
  };
  put(0, 0xFF00);
  put(2, rom_segment);
  put8(4, bios::video_mode());
  put(5, 80);
  put(7, 4096);
  put(0x0B, static_cast<uint16_t>(bios::cursor_row() << 8 | bios::cursor_column()));
  put(0x1B, 0x0607);
  put(0x1E, 0x3D4);
  put8(0x22, 25);
  put(0x23, 16);
  put8(0x25, 8);
  put(0x27, 16);
  put8(0x29, 8);
  put8(0x2A, 2);
  r.set_al(0x1B);
}

}  // namespace

void int10(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00: {
      uint8_t mode = r.al() & 0x7F;
      if (mode > 3 && mode != 7)
        m.hand_over("shows text modes only", "asked for video mode " + hex2(mode));
      platform_int10(r);
      return;
    }
    case 0x05:
      if (r.al() != 0)
        m.hand_over("shows display page 0 only",
                    "asked for display page " + std::to_string(r.al()));
      return;
    case 0x11:
      if (r.al() == 0x30) {  // font information: 25 rows of 16-line characters
        r.cx = bios::adapter() == bios::Adapter::mda ? 14 : 16;
        r.set_dl(24);
        r.es = rom_segment;
        r.bp = 0xFA6E;
        return;
      }
      if (r.al() == 0x12 || r.al() == 0x02 || r.al() == 0x23)
        m.hand_over("shows 25 lines only", "asked for the 8x8 font (43 or 50 lines)");
      return;  // a font of its own: the terminal keeps its glyphs
    case 0x13:
      write_string(m, r);
      return;
    case 0x1B:
      if (bios::adapter() == bios::Adapter::vga && r.bx == 0) state_information(m, r);
      return;
    case 0x0D:
      r.set_al(0);
      return;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0E:
    case 0x0F:
    case 0x12:
    case 0x1A:
    case 0x1C:
      platform_int10(r);
      return;
    default:  // palettes, pixels, light pen, VESA: a text screen has none, as on a card without
              // them
      return;
  }
}

void int16(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      uint16_t k = m.take_key();
      if (r.ah() == 0x00 && (k & 0xFF) == 0xE0 && (k >> 8)) k &= 0xFF00;
      r.ax = k;
      // Ctrl-Break: the program gets the break word, and INT 1Bh has run meanwhile.
      if (k == 0x0000) m.break_during_wait(r, false);
      return;
    }
    case 0x01:
    case 0x11: {
      auto k = m.peek_key();
      if (k) {
        r.ax = *k;
        if (r.ah() == 0x01 && (r.ax & 0xFF) == 0xE0 && (r.ax >> 8)) r.ax &= 0xFF00;
        m.set_result_flags(r, flag::zero, 0);
        return;
      }
      m.idle_poll();
      m.set_result_flags(r, flag::zero, flag::zero);
      return;
    }
    case 0x02:
    case 0x12:  // shift states: the terminal tells none
      r.ax = static_cast<uint16_t>(r.ax & 0xFF00) | m.memory.byte(0x40, 0x17);
      if (r.ah() == 0x12) r.ax = m.memory.word(0x40, 0x17);
      return;
    case 0x03:
      return;
    case 0x05:
      m.push_key(r.cx);
      r.set_al(0);
      return;
    default:
      return;
  }
}

void int1a(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00: {
      uint32_t t = m.ticks_since_midnight();
      r.cx = static_cast<uint16_t>(t >> 16);
      r.dx = static_cast<uint16_t>(t);
      r.set_al(0);
      return;
    }
    case 0x02: {
      auto t = dos::time_of_day();
      r.set_ch(bcd(t.hour));
      r.set_cl(bcd(t.minute));
      r.set_dh(bcd(t.second));
      r.set_dl(0);
      m.succeed(r);
      return;
    }
    case 0x04: {
      auto d = dos::date();
      r.set_ch(bcd(d.year / 100));
      r.set_cl(bcd(d.year % 100));
      r.set_dh(bcd(d.month));
      r.set_dl(bcd(d.day));
      m.succeed(r);
      return;
    }
    case 0x01:
    case 0x03:
    case 0x05:  // the clock is the host's
      m.succeed(r);
      return;
    default:
      m.set_result_flags(r, flag::carry, flag::carry);
      return;
  }
}

void int15(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x88:  // no extended memory
      r.ax = 0;
      m.succeed(r);
      return;
    case 0x86: {  // wait CX:DX microseconds
      m.video.show();
      uint32_t us = uint32_t{r.cx} << 16 | r.dx;
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      m.succeed(r);
      return;
    }
    case 0x87:
      m.hand_over("has no extended memory", "asked to copy it (INT 15h 87h)");
    case 0x89:
      m.hand_over("runs programs in real mode only", "asked for protected mode (INT 15h 89h)");
    case 0x4F:  // keyboard intercept: the key passes
      m.set_result_flags(r, flag::carry, flag::carry);
      return;
    case 0x90:
    case 0x91:
      r.set_ah(0);
      m.succeed(r);
      return;
    default:  // not supported, as a BIOS without the function says
      r.set_ah(0x86);
      m.set_result_flags(r, flag::carry, flag::carry);
      return;
  }
}

void int2f(Machine& m, Registers& r) {
  switch (r.ax) {
    case 0x1687:
      // The DPMI presence check. A probe is not a request: AX stays 1687h ("no DPMI
      // host"), as under DOSBox, and a program with a real-mode way (fasm's DOS tools,
      // most DOS extenders' stubs) takes it or says itself that it needs DPMI.
      return;
    case 0x4310:
      m.hand_over("has no XMS memory", "asked for the XMS driver (INT 2Fh 4310h)");
    case 0x1680:
      // Release the time slice: the host gets it, and AL answers 80h as DOSBox does
      // (no multitasker takes the call), so a program's idle loop still yields.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      r.set_al(0x80);
      return;
    default:
      // Installation checks (AL = 0): nothing of the kind is installed.
      return;
  }
}

}  // namespace realmode
