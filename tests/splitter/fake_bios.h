// A video adapter, a screen and a keyboard in memory, answering as MDA, CGA, EGA or VGA.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "splitter/bios_port.h"

namespace hvsplit_test {

enum class FakeAdapter { mda, cga, ega, vga };

// Answers the video and keyboard calls from plain memory and counts them. Each cell holds the
// attribute in its high byte and the character in its low byte; rows and columns count from 0.
// Tests may change the public fields directly between console calls.
class FakeBios : public hvsplit::BiosPort {
 public:
  // A negative mode picks the adapter's usual text mode: 7 for the MDA, 3 for the others.
  explicit FakeBios(FakeAdapter adapter = FakeAdapter::vga, int mode = -1)
      : adapter_(adapter),
        mode_(mode >= 0                     ? mode
              : adapter == FakeAdapter::mda ? 7
                                            : 3) {
    clear();
  }

  void int10(bios::Registers& r) override {
    switch (r.ah()) {
      case 0x00:
        mode_ = r.al();
        clear();
        ++mode_sets;
        break;
      case 0x02: {
        int row = r.dx >> 8, column = r.dx & 0xFF;
        // A position outside 25 by 80 is ignored, so the cursor stays a valid index into cells.
        if (row < 25 && column < 80) {
          row_ = row;
          column_ = column;
        }
        break;
      }
      case 0x03:
        r.dx = static_cast<uint16_t>(row_ << 8 | column_);
        r.cx = 0x0607;
        break;
      case 0x06: {
        int lines = r.al();
        uint8_t attribute = r.bh();
        // Scrolls the full screen whatever window the registers name. A line count of 0 means
        // clear, done as 25 single scrolls; scrolls still rises by one per call.
        for (int n = 0; n < (lines == 0 ? 25 : lines); ++n) {
          // Going from the top down, each row is copied before it is overwritten.
          for (int row = 0; row < 24; ++row)
            std::copy(cells[row + 1], cells[row + 1] + 80, cells[row]);
          for (auto& c : cells[24]) c = static_cast<uint16_t>(attribute << 8 | ' ');
        }
        ++scrolls;
        break;
      }
      case 0x08:
        r.ax = cells[row_][column_];
        break;
      case 0x0E:
        // Only the bell is modelled; other characters sent this way neither appear nor move the
        // cursor.
        if (r.al() == 7) ++bells;
        break;
      case 0x0F:
        r.ax = static_cast<uint16_t>(80 << 8 | mode_);
        r.bx &= 0x00FF;
        break;
      // An adapter without the function leaves the registers untouched, which is how a caller
      // tells the adapters apart.
      case 0x12:
        if (adapter_ == FakeAdapter::vga && r.bl() == 0x32) r.set_al(0x12);
        if ((adapter_ == FakeAdapter::ega || adapter_ == FakeAdapter::vga) && r.bl() == 0x10) {
          r.bx = 0x0003;
          r.cx = 0x0009;
        }
        break;
      case 0x1C:
        if (adapter_ == FakeAdapter::vga) r.set_al(0x1C);
        break;
      default:
        break;
    }
  }

  uint16_t peek_screen(uint16_t segment, uint16_t offset) override {
    ++peeks;
    // Offsets are in bytes, two per cell: 162 is cell 81, so row 1, column 1. A wrong segment or
    // an offset past cell 1999 reads as 0xFFFF.
    if (segment != text_segment() || offset / 2 >= 2000) return 0xFFFF;
    return cells[offset / 2 / 80][offset / 2 % 80];
  }
  void poke_screen(uint16_t segment, uint16_t offset, uint16_t word) override {
    // Counting comes before the range check, so pokes that miss the screen are counted as well.
    ++pokes;
    if (in_retrace_) ++pokes_in_retrace;
    if (!interrupts_off_) ++pokes_with_interrupts;
    if (segment != text_segment() || offset / 2 >= 2000) return;
    cells[offset / 2 / 80][offset / 2 % 80] = word;
  }
  // The status port runs through: display, horizontal retrace, display, ..., vertical.
  uint8_t in_port(uint16_t port) override {
    ++port_reads;
    if (port != 0x3DA) return 0xFF;
    static const uint8_t cycle[] = {0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x09, 0x09};
    uint8_t status = cycle[port_step_++ % sizeof cycle];
    // Bit 0 or bit 3 counts as retrace. The flag holds until the next status read or until
    // interrupts are enabled.
    in_retrace_ = status & 0x09;
    return status;
  }
  void disable_interrupts() override { interrupts_off_ = true; }
  void enable_interrupts() override {
    interrupts_off_ = false;
    // Ending the retrace here means code that enables interrupts after a cell must poll again
    // before the next one.
    in_retrace_ = false;
  }
  bool key_ready() override {
    // The hook runs before the queue is examined, so a key it adds is seen by this same check.
    if (before_key_check) before_key_check();
    return !keys.empty();
  }
  uint16_t read_key() override {
    // An empty queue yields Ctrl-C instead of blocking, so a test that runs out of keys cannot
    // hang here.
    if (keys.empty()) return 0x2E03;
    uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }
  void set_break_handler(bios::BreakHandler handler) override { break_handler = handler; }

  // Rows of the screen as text, trailing blanks removed.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& row : cells) {
      std::string text;
      for (uint16_t c : row) text += static_cast<char>(c & 0xFF);
      // On an all-blank row the search returns npos, and adding 1 wraps to 0, so the whole text is
      // erased.
      text.erase(text.find_last_not_of(' ') + 1);
      out.push_back(text);
    }
    return out;
  }
  // The rows down to the last one that holds text.
  std::vector<std::string> used_rows() const {
    std::vector<std::string> out = rows();
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // Nothing is range-checked here; the row must be 0 to 24 and the column 0 to 79, because reading
  // the cell under the cursor indexes with them.
  void set_cursor(int row, int column) {
    row_ = row;
    column_ = column;
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  uint16_t text_segment() const { return mode_ == 7 ? 0xB000 : 0xB800; }
  int mode() const { return mode_; }
  void fill(uint16_t word) {
    for (auto& row : cells)
      for (auto& c : row) c = word;
  }

  // Has no initializer of its own; the constructor fills it through clear.
  uint16_t cells[25][80];
  std::deque<uint16_t> keys;
  std::function<void()> before_key_check;
  bios::BreakHandler break_handler = nullptr;
  int bells = 0, scrolls = 0, mode_sets = 0;
  long pokes = 0, pokes_in_retrace = 0, pokes_with_interrupts = 0, port_reads = 0, peeks = 0;

 private:
  void clear() {
    fill(0x0720);
    row_ = column_ = 0;
  }
  FakeAdapter adapter_;
  int mode_;
  int row_ = 0, column_ = 0;
  unsigned port_step_ = 0;
  bool in_retrace_ = false;
  bool interrupts_off_ = false;
};

}  // namespace hvsplit_test
