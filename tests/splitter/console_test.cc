#include "splitter/console.h"

#include <gtest/gtest.h>

#include "tests/splitter/fake_bios.h"

namespace hvsplit_test {
namespace {

struct NoExit {};

struct VideoCase {
  FakeAdapter adapter;
  int mode;
  uint16_t segment;
  bool snow;
};

TEST(Console, DetectVideoOnEachAdapter) {
  const VideoCase cases[] = {
      {FakeAdapter::mda, 7, 0xB000, false}, {FakeAdapter::cga, 3, 0xB800, true},
      {FakeAdapter::cga, 2, 0xB800, true},  {FakeAdapter::ega, 3, 0xB800, false},
      {FakeAdapter::ega, 7, 0xB000, false}, {FakeAdapter::vga, 3, 0xB800, false},
  };
  for (const VideoCase& c : cases) {
    FakeBios bios(c.adapter, c.mode);
    hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
    console.start();
    EXPECT_EQ(console.screen_segment(), c.segment) << "mode " << c.mode;
    EXPECT_EQ(console.check_snow(), c.snow) << "mode " << c.mode;
    EXPECT_EQ(console.page_offset(), 0);
    EXPECT_EQ(bios.mode_sets, 0);
  }
}

TEST(Console, AGraphicsModeIsSwitchedToColourText) {
  FakeBios bios(FakeAdapter::vga, 0x13);
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  EXPECT_EQ(bios.mode(), 3);
  EXPECT_EQ(console.screen_segment(), 0xB800);
}

TEST(Console, TextAttributeFromTheCursorCellWithoutBlink) {
  FakeBios bios;
  bios.cells[0][0] = 0x9F20;  // blinking white on blue
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  EXPECT_EQ(console.text_attribute(), 0x1F);
  console.write("Hi");
  EXPECT_EQ(bios.cells[0][0], 0x1F00 | 'H');
  EXPECT_EQ(console.attribute_at(1, 1), 0x1F);
  EXPECT_EQ(console.read_cell(2, 1).character, 'i');
}

TEST(Console, EveryCellWaitsForARetraceOnACgaOnly) {
  for (FakeAdapter adapter : {FakeAdapter::cga, FakeAdapter::vga}) {
    FakeBios bios(adapter);
    hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
    console.start();
    console.write_text_at(10, 5, 0x07, " writing 12 bytes...");
    console.read_cell(10, 5);
    if (adapter == FakeAdapter::cga) {
      EXPECT_EQ(bios.pokes, 20);
      EXPECT_EQ(bios.pokes_in_retrace, 20);
      EXPECT_EQ(bios.pokes_with_interrupts, 0);
      EXPECT_GT(bios.port_reads, 20);
    } else {
      EXPECT_EQ(bios.port_reads, 0);
    }
  }
}

TEST(Console, TheMonochromeScreenIsAtB000) {
  FakeBios bios(FakeAdapter::mda);
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  console.write_text_at(1, 2, 0x70, "X");
  EXPECT_EQ(bios.cells[1][0], 0x7000 | 'X');
  EXPECT_EQ(bios.port_reads, 0);
}

TEST(Console, WriteTextAtLeavesTheCursorAndALongerTextCoversTheShorter) {
  FakeBios bios;
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  console.move_cursor(5, 3);
  console.write_text_at(5, 3, 0x07, " writing 12 bytes...");
  console.write_text_at(5, 3, 0x07, " writing 4096 bytes...");
  console.write_text_at(5, 3, 0x07, "");
  EXPECT_EQ(bios.rows()[2], "     writing 4096 bytes...");
  EXPECT_EQ(console.cursor_column(), 5);
  EXPECT_EQ(console.cursor_row(), 3);
  // No clipping: the end of a row runs on into the next one.
  console.write_text_at(79, 10, 0x07, "abcd");
  EXPECT_EQ(bios.rows()[9].substr(78), "ab");
  EXPECT_EQ(bios.rows()[10], "cd");
}

TEST(Console, TheCounterDrawnAgainSendsOnOnlyTheCharactersThatChanged) {
  FakeBios bios;
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  console.move_cursor(1, 4);
  console.write_text_at(5, 3, 0x07, " writing 40960 bytes...");
  const int first_pokes = bios.pokes;
  EXPECT_EQ(first_pokes, 20);  // the three blanks stand already on a blank screen
  bios.peeks = 0;
  console.write_text_at(5, 3, 0x07, " writing 81920 bytes...");
  EXPECT_EQ(bios.pokes - first_pokes, 3);  // 4, 0, 9 of 40960 -> 81920
  EXPECT_EQ(bios.peeks, 0);
  EXPECT_EQ(bios.rows()[2], "     writing 81920 bytes...");

  // Another attribute, or a stream write in between (which may scroll the counter
  // away or write over it): the cells are looked at again.
  console.write_text_at(5, 3, 0x70, " writing 81920 bytes...");
  EXPECT_EQ(bios.cells[2][4], 0x7000 | ' ');
  console.write("Creating file: BIG.2,");
  bios.cells[2][13] = 0x0700 | 'X';
  console.write_text_at(5, 3, 0x70, " writing 81920 bytes...");
  EXPECT_GT(bios.peeks, 0);
  EXPECT_EQ(bios.rows()[2], "     writing 81920 bytes...");
}

TEST(Console, MoveCursorOutsideTheScreenIsIgnored) {
  FakeBios bios;
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  console.move_cursor(10, 4);
  console.move_cursor(81, 4);
  console.move_cursor(10, 26);
  console.move_cursor(0, 1);
  EXPECT_EQ(console.cursor_column(), 10);
  EXPECT_EQ(console.cursor_row(), 4);
  console.move_cursor(80, 25);
  EXPECT_EQ(console.cursor_column(), 80);
  EXPECT_EQ(console.cursor_row(), 25);
}

TEST(Console, StreamWrapsAndScrollsInTheTextAttribute) {
  FakeBios bios;
  bios.cells[0][0] = 0x1720;
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  console.move_cursor(78, 25);
  console.write("abcde");
  EXPECT_EQ(bios.rows()[23].substr(77), "abc");
  EXPECT_EQ(bios.rows()[24], "de");
  EXPECT_EQ(bios.cells[24][79], 0x1720) << "the new row is blank in the text attribute";
  EXPECT_EQ(console.cursor_row(), 25);
  EXPECT_EQ(console.cursor_column(), 3);
  console.line_end();
  EXPECT_EQ(bios.rows()[23], "de");
  EXPECT_EQ(console.cursor_column(), 1);
  console.bell();
  EXPECT_EQ(bios.bells, 1);
  EXPECT_EQ(console.cursor_column(), 1);
}

TEST(Console, KeysOrdinaryCtrlCAndExtended) {
  FakeBios bios;
  hvsplit::Console console(bios, [](uint8_t) { throw NoExit{}; });
  console.start();
  EXPECT_FALSE(console.key_waiting());
  bios.keys = {0x1E61, 0x2E03, 0x3B00};
  EXPECT_TRUE(console.key_waiting());
  EXPECT_EQ(console.next_key(), 'a');
  EXPECT_EQ(console.next_key(), 3);
  EXPECT_EQ(console.next_key(), 0);
  EXPECT_TRUE(console.key_waiting()) << "the second half of an extended key";
  EXPECT_EQ(console.next_key(), 0x3B);
  EXPECT_FALSE(console.key_waiting());
}

TEST(Console, BreakEmptiesTheKeyboardWritesCaretCAndEndsWith255) {
  FakeBios bios;
  int exit_code = -1;
  bool cleaned_up = false;
  hvsplit::Console console(bios, [&](uint8_t code) {
    exit_code = code;
    throw NoExit{};
  });
  hvsplit::Console::clear_break();
  console.start();
  console.set_break_cleanup([&] { cleaned_up = true; });
  ASSERT_NE(bios.break_handler, nullptr);
  bios.keys = {0x1E61, 0x1E61};
  bios.break_handler();
  EXPECT_THROW(console.write("never shown"), NoExit);
  EXPECT_EQ(exit_code, 255);
  EXPECT_TRUE(cleaned_up);
  EXPECT_TRUE(bios.keys.empty());
  EXPECT_EQ(bios.used_rows(), (std::vector<std::string>{"^C"}));
  EXPECT_EQ(console.cursor_row(), 2);
}

}  // namespace
}  // namespace hvsplit_test
