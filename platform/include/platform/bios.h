// The PC BIOS of our PC: video (INT 10h), screen memory, the CGA status port,
// keyboard (INT 16h) and the keyboard-break interrupt (INT 1Bh).
//
// The screen is an 80 x 25 cell model shared by every process of a session; what
// changes in it is drawn at once on the terminal (or the HVDOS_SCREEN recording) as
// VT/ANSI text in UTF-8. It is never standard output.
#pragma once

#include <cstdint>
#include <string_view>

namespace bios {

enum class Adapter { mda, cga, ega, vga };
// The emulated adapter: VGA unless the machine's setting (or HVDOS_VIDEO) chooses another.
Adapter adapter();

// CPU registers as INT 10h sees them.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

// INT 10h as the chosen adapter answers it: 00h set mode (clears the screen),
// 01h cursor shape, 02h set cursor, 03h get cursor, 06h/07h scroll, 08h read cell
// at cursor, 09h write cell at cursor, 0Eh teletype, 0Fh get mode, 12h (EGA/VGA
// information; no answer on MDA/CGA), 1Ah (VGA display code), 1Ch (VGA state size).
// Functions the adapter lacks leave the registers as they were.
void int10(Registers& r);

// Convenience forms of INT 10h.
uint8_t video_mode();                  // 0Fh
void set_video_mode(uint8_t mode);     // 00h: empties the screen, homes the cursor
int cursor_row();                      // 0-based
int cursor_column();                   // 0-based
void set_cursor(int row, int column);  // 0-based; outside the screen is ignored
// Teletype output of one character at the cursor: CR, LF, BS and BEL act; LF on the
// bottom row scrolls; other bytes are code page 437 glyphs.
void teletype(uint8_t ch);
void write_tty(std::string_view text);

// Screen memory: the word (character, then attribute in the high byte) at
// segment:offset. Text memory is B800h (colour modes) or B000h (mode 7 on MDA);
// an address outside it reads 0xFFFF and ignores writes. A write shows the cell at
// once and does not move the cursor. An untouched cell reads 0x0720 (blank, light
// grey on black).
uint16_t peek_screen(uint16_t segment, uint16_t offset);
void poke_screen(uint16_t segment, uint16_t offset, uint16_t word);

// What the screen memory writes (and any other drawing) between begin_screen_update()
// and the matching end_screen_update() show reaches the terminal in one piece at the
// outermost end: a line of cells costs one write to the terminal, not one per cell.
// The pairs nest; a program ends no update half-way (exit in between loses it).
void begin_screen_update();
void end_screen_update();

// Port input: 3DAh on CGA (and the colour adapters' status register) shows
// horizontal (bit 0) and vertical (bit 3) retraces as a real card would over time.
uint8_t in_port(uint16_t port);

// INT 16h: 00h waits for a key and gives scan code << 8 | character (extended keys
// have character 0), 01h tells whether one is waiting. Ctrl-C comes as 0x2E03.
// Ctrl-F4 (next disk in A:) and Shift-Ctrl-F4 (B:) are handled here and never delivered.
uint16_t read_key();
bool key_ready();

// INT 1Bh: the keyboard-break handler, called when Ctrl-Break (the host's interrupt
// signal) arrives. It runs in signal context: set a flag, nothing more.
// Without a handler, the break ends the program as Ctrl-C does.
using BreakHandler = void (*)();
void set_break_handler(BreakHandler handler);
// A PC's BIOS also leaves the word 0000h in the key buffer on Ctrl-Break. A program
// that asks for it (a prompt that cancels its line on Ctrl-Break) gets 0000h from the
// key wait under way, or the next, once its handler has run; DOS reads give 0 and
// then 0. Off by default.
void set_break_key(bool on);

// Makes sure what was drawn has reached the terminal.
void flush_screen();

}  // namespace bios
