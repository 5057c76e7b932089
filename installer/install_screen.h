// The installer's screen: cleared at the start and on success; on any failure the
// one failure screen, which waits for a key.
#pragma once

namespace install {

// Clears the 80 x 25 text screen (setting the video mode again empties it).
void clear_screen();

// The failure screen, drawn over the cleared screen: the two lines at rows 11 and 13,
// the cursor left at row 22, then a wait for any key (an extended key counts; the key
// is not shown). The screen is not cleared afterwards.
void show_failure_screen();

}  // namespace install
