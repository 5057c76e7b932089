// The state of one session of our PC (one boot of hvdos): current drive,
// current directory of every drive, verify flag, the screen and the keyboard's
// pending bytes. It lives in a file of the session mapped shared by every process,
// so a child's changes are in force for its parent when the child ends.
// A program started from a host shell without a session gets a private one.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr int max_drives = 3;  // A:, B:, C:
inline constexpr int max_path = 68;   // "\" and 66 characters and the NUL
inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

struct SessionState {
  uint32_t magic;
  uint32_t version;
  uint8_t current_drive;            // 0 = A:
  char current_dir[max_drives][max_path];  // "\" or "\HV": upper case, NUL-ended
  uint8_t verify;                   // disk-verify flag
  uint8_t termination_type;         // set by a child that ends with type 2 (critical abort)
  uint8_t pending_keys[32];         // key bytes read from the input but not yet taken
  uint8_t pending_count;
  uint8_t input_ended;              // the key script has run out
  // Screen: cells of character and attribute, cursor, mode.
  uint8_t video_mode;
  uint8_t cursor_row, cursor_column;  // 0-based
  uint8_t cursor_drawn_row, cursor_drawn_column;  // where the terminal's cursor stands
  uint8_t last_attribute_drawn;
  uint8_t screen_started;           // the terminal has been set up (scroll region, clear)
  uint16_t cells[screen_rows][screen_columns];
  char reserved[256];
};

inline constexpr uint32_t session_magic = 0x53445648;  // "HVDS"
inline constexpr uint32_t session_version = 1;

// The session of this process; valid after dos::start().
SessionState& session();

}  // namespace dos
