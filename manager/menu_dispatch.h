// The menu prompt's dispatch of one key code over a menu of n items.
#pragma once

namespace hv {

// A key code as the menu prompt reads it: the character, or for an extended key
// (function and cursor keys) the scan code times 256.
using KeyCode = int;

// The item (1..items) that the key picks, or 0 when the menu is to be drawn again.
// The comparisons run from the highest digit down, each asking "at least this digit",
// so only the digits 1..items act and every other key (extended ones too) redraws.
int dispatch_key(KeyCode code, int items);

}  // namespace hv
