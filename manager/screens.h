// The pieces every screen of the manager is built from: clear, banner, lines,
// the standard screen, the menu prompt, the key wait, the beep.
#pragma once

#include <string_view>

#include "manager_state.h"
#include "screen_lines.h"

namespace hv {

void clear_screen();                     // ESC [ 2 J: the video mode set again
void beep();                             // BEL
void new_line();                         // LF CR
void write_line(std::string_view text);  // the text, then LF CR
void banner();
void entered_line(const Manager& m);  // the Entered line and LF CR

// Clear screen, banner, then the menu body.
void standard_screen(const MenuBody& body);
// The menu body alone (for a menu drawn below a banner already shown).
void menu_body(const MenuBody& body);

// Reads one key and gives the item it picks (1..items), or 0 to redraw.
int menu_prompt(int items);

// Waits for one key, showing nothing: the system's pause with its message sent to NUL.
void key_wait();

}  // namespace hv
