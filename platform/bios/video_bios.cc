// INT 10h, screen memory and the video status port, as the chosen adapter answers.
#include <cctype>
#include <cstdlib>
#include <string>

#include "bios/video_adapter.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/bios.h"
#include "terminal/console.h"
#include "terminal/screen.h"

namespace bios {

using dos::detail::screen;

namespace {

uint16_t text_segment() {
  return dos::session().video_mode == 7 ? 0xB000 : 0xB800;
}

uint8_t read_byte(uint16_t segment, uint16_t offset) {
  if (segment != text_segment() || offset >= dos::screen_rows * dos::screen_columns * 2)
    return 0xFF;
  uint16_t word = dos::session().cells[offset / 160][(offset % 160) / 2];
  return static_cast<uint8_t>(offset % 2 ? word >> 8 : word);
}

}  // namespace

std::optional<Adapter> parse_adapter(std::string_view text) {
  std::string t;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "mda") return Adapter::mda;
  if (t == "cga") return Adapter::cga;
  if (t == "ega") return Adapter::ega;
  if (t == "vga") return Adapter::vga;
  return std::nullopt;
}

Adapter adapter() {
  static const Adapter chosen = [] {
    if (const char* v = std::getenv("HVDOS_VIDEO"); v && *v)
      if (auto a = parse_adapter(v)) return *a;
    if (auto a = parse_adapter(dos::machine_setting("video"))) return *a;
    return Adapter::vga;
  }();
  return chosen;
}

void int10_on(Adapter card, Registers& r) {
  auto& s = dos::session();
  switch (r.ah()) {
    case 0x00: {  // set mode
      uint8_t mode = r.al() & 0x7F;
      if (card == Adapter::mda)
        mode = 7;
      else if (mode == 7)
        mode = 3;                           // a colour card has no mode 7: stay in colour text
      if (mode > 3 && mode != 7) mode = 3;  // graphics modes are not drawn: text mode 3
      s.video_mode = mode;
      screen().clear();
      return;
    }
    case 0x01:  // cursor shape: bit 5 of CH hides it
      screen().set_cursor_hidden((r.cx >> 8) & 0x20);
      return;
    case 0x02:
      screen().set_cursor(r.dx >> 8, r.dx & 0xFF);
      return;
    case 0x03:
      r.dx = static_cast<uint16_t>(s.cursor_row << 8 | s.cursor_column);
      r.cx = card == Adapter::mda ? 0x0B0C : 0x0607;
      return;
    case 0x06:
    case 0x07:
      screen().scroll(r.ah() == 0x06, r.al(), r.cx >> 8, r.cx & 0xFF, r.dx >> 8, r.dx & 0xFF,
                      r.bh());
      return;
    case 0x08:
      r.ax = s.cells[s.cursor_row][s.cursor_column];
      return;
    case 0x09:
    case 0x0A: {  // write cells at the cursor, the cursor stays
      int row = s.cursor_row, column = s.cursor_column;
      for (int n = 0; n < r.cx && row < dos::screen_rows; ++n) {
        uint16_t old = s.cells[row][column];
        uint8_t attribute = r.ah() == 0x09 ? r.bl() : static_cast<uint8_t>(old >> 8);
        screen().write_cell(row, column, static_cast<uint16_t>(attribute << 8 | r.al()));
        if (++column == dos::screen_columns) column = 0, ++row;
      }
      return;
    }
    case 0x0E:
      screen().teletype(r.al());
      return;
    case 0x0F:
      r.ax = static_cast<uint16_t>(dos::screen_columns << 8 | s.video_mode);
      r.bx = static_cast<uint16_t>(r.bx & 0x00FF);  // page 0
      return;
    case 0x12:  // EGA/VGA alternate select
      if (card == Adapter::vga && r.bl() == 0x32) {
        r.set_al(0x12);  // CPU access to video memory: done
        return;
      }
      if ((card == Adapter::ega || card == Adapter::vga) && r.bl() == 0x10) {
        r.bx = 0x0003;  // colour, 256 KB
        r.cx = 0x0009;  // no feature bits, switches 9 (enhanced colour display)
        return;
      }
      return;
    case 0x1A:  // VGA display combination code
      if (card == Adapter::vga && r.al() == 0x00) {
        r.set_al(0x1A);
        r.bx = 0x0008;  // VGA with analogue colour display
      }
      return;
    case 0x1C:  // VGA save/restore state: the size of the buffer
      if (card == Adapter::vga && r.al() == 0x00) {
        r.set_al(0x1C);
        r.bx = 0x000D;  // 64-byte blocks for the states CX asks for
      }
      return;
    default:
      return;
  }
}

void int10(Registers& r) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  int10_on(adapter(), r);
}

uint8_t video_mode() {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  Registers r;
  r.set_ah(0x0F);
  int10(r);
  return r.al();
}

void set_video_mode(uint8_t mode) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  Registers r;
  r.ax = mode;
  int10(r);
}

int cursor_row() {
  return dos::session().cursor_row;
}
int cursor_column() {
  return dos::session().cursor_column;
}
void set_cursor(int row, int column) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  screen().set_cursor(row, column);
}
void teletype(uint8_t ch) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  screen().teletype(ch);
}
void write_tty(std::string_view text) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  for (char c : text) screen().teletype(static_cast<uint8_t>(c));
}

uint16_t peek_screen(uint16_t segment, uint16_t offset) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  if (offset % 2 == 0 && offset < dos::screen_rows * dos::screen_columns * 2 &&
      segment == text_segment())
    return dos::session().cells[offset / 160][(offset % 160) / 2];  // one whole cell
  return static_cast<uint16_t>(read_byte(segment, offset) |
                               read_byte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void poke_screen(uint16_t segment, uint16_t offset, uint16_t word) {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  if (segment != text_segment()) return;
  for (int i = 0; i < 2; ++i) {
    uint16_t o = static_cast<uint16_t>(offset + i);
    if (o >= dos::screen_rows * dos::screen_columns * 2) return;
    int row = o / 160, column = (o % 160) / 2;
    uint16_t cell = dos::session().cells[row][column];
    uint8_t byte = static_cast<uint8_t>(i == 0 ? word : word >> 8);
    cell = o % 2 ? static_cast<uint16_t>((cell & 0x00FF) | byte << 8)
                 : static_cast<uint16_t>((cell & 0xFF00) | byte);
    // A word write at an even address is one cell: draw it once.
    if (i == 0 && o % 2 == 0) {
      screen().write_cell(row, column, word);
      return;
    }
    screen().write_cell(row, column, cell);
  }
}

uint8_t status_port_on(Adapter card, uint32_t read_number) {
  if (card == Adapter::mda) return 0xFF;  // no colour status register
  // A beam that is mostly drawing: horizontal retraces come and go with every other
  // read, a vertical retrace once in eight reads.
  uint8_t value = read_number % 2 ? 0x01 : 0x00;
  if (read_number % 8 == 7) value |= 0x08;
  return value;
}

uint8_t in_port(uint16_t port) {
  static uint32_t reads = 0;
  if (port != 0x3DA) return 0xFF;
  return status_port_on(adapter(), reads++);
}

void begin_screen_update() {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  screen().hold();
}
void end_screen_update() {
  dos::detail::ConsoleGuard g(dos::detail::console_lock());
  screen().release();
}

void flush_screen() {
  screen().frame();
}

}  // namespace bios
