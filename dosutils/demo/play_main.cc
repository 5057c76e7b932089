// PLAY.EXE, the demo application of our PC (C:\GAME, started by GAME.BAT): it shows
// a framed title and how often it has been played, waits for a key and adds a line
// to SCORES.TXT in the current directory, a change that the zipfile then keeps.
#include <string>

#include "demo/scores_file.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace {

constexpr uint8_t esc = 0x1B;

std::string read_scores() {
  std::string text;
  dos::Result<dos::Handle> h = dos::open(play::scores_file, dos::Access::read);
  if (!h) return text;
  char buffer[512];
  for (;;) {
    dos::Result<uint32_t> got = dos::read(*h, buffer, sizeof buffer);
    if (!got || *got == 0) break;
    text.append(buffer, *got);
  }
  dos::close(*h);
  return text;
}

// Appends the line with CR LF; a file without a final line end gets one first.
bool append_score(const std::string& old_text, const std::string& line) {
  dos::Result<dos::Handle> h = dos::open(play::scores_file, dos::Access::read_write);
  if (!h && h.error() == dos::Error::file_not_found) h = dos::create(play::scores_file);
  if (!h) return false;
  std::string bytes = line + "\r\n";
  if (!old_text.empty() && old_text.back() != '\n' && old_text.back() != '\r') {
    bytes = "\r\n" + bytes;
  }
  bool ok = dos::seek(*h, 0, dos::Origin::end).ok();
  if (ok) {
    dos::Result<uint32_t> written = dos::write(*h, bytes);
    ok = written && *written == bytes.size();
  }
  if (dos::close(*h) != dos::Error::none) ok = false;
  return ok;
}

void draw_title() {
  // Code page 437 double-line frame.
  const std::string title = "  GAME - the demo application of our PC  ";
  const std::string bar(title.size(), '\xCD');
  bios::set_cursor(2, 18);
  bios::write_tty("\xC9" + bar + "\xBB");
  bios::set_cursor(3, 18);
  bios::write_tty("\xBA" + title + "\xBA");
  bios::set_cursor(4, 18);
  bios::write_tty("\xC8" + bar + "\xBC");
  bios::set_cursor(7, 0);
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  bios::set_video_mode(bios::video_mode());
  draw_title();

  const std::string scores = read_scores();
  const int plays = play::count_plays(scores);
  bios::write_tty(plays == 1 ? std::string(" Played 1 time so far.\r\n")
                             : " Played " + std::to_string(plays) + " times so far.\r\n");
  bios::write_tty("\r\n Press a key to play, Esc to leave...");

  uint8_t key = dos::read_key();
  if (key == 0) dos::read_key();  // the scan code of an extended key
  bios::write_tty("\r\n\r\n");
  if (key == esc) {
    bios::write_tty(" See you next time.\r\n");
    dos::exit(0);
  }
  const std::string line = play::score_line(dos::date(), dos::time_of_day(), key);
  if (append_score(scores, line)) {
    bios::write_tty(" " + line + ".\r\n Your game is in SCORES.TXT.\r\n");
  } else {
    bios::write_tty(" Cannot write SCORES.TXT: the game was not recorded.\r\n");
  }
  dos::exit(0);
}
