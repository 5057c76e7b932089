// The state of one session of our PC (one boot of hvdos): current drive,
// current directory of every drive, verify flag, the screen and the keyboard's
// pending bytes. It lives in a file of the session mapped shared by every process,
// so a child's changes are in force for its parent when the child ends.
// A program started from a host shell without a session gets a private one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_types.h"

namespace dos {

inline constexpr int max_drives = 3;  // A:, B:, C:
inline constexpr int max_path = 68;   // room for max_directory_path characters and the NUL
inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

struct SessionState {
  uint32_t magic;
  uint32_t version;
  uint8_t current_drive;                   // 0 = A:
  char current_dir[max_drives][max_path];  // "\" or "\HV": upper case, NUL-ended
  uint8_t verify;                          // disk-verify flag
  uint8_t termination_type;                // set by a child that ends with type 2 (critical abort)
  uint8_t pending_keys[32];                // key bytes read from the input but not yet taken
  uint8_t pending_count;
  uint8_t input_ended;  // the key script has run out
  // Screen: cells of character and attribute, cursor, mode.
  uint8_t video_mode;
  uint8_t cursor_row, cursor_column;              // 0-based
  uint8_t cursor_drawn_row, cursor_drawn_column;  // where the terminal's cursor stands
  uint8_t last_attribute_drawn;
  uint8_t screen_started;  // the terminal has been set up (scroll region, clear)
  uint16_t cells[screen_rows][screen_columns];
  // The CON device: a host descriptor open on this file (device, inode) is the console.
  uint64_t console_device, console_inode;
  uint8_t pending_scan;  // second half of an extended key taken by INT 21h/08h
  uint8_t has_pending_scan;
  uint8_t cursor_hidden;
  char title_shown[96];         // the terminal's title as last set, NUL-ended
  uint8_t title_saved;          // the terminal's own title was saved, to be given back at the end
  uint8_t size_told;            // the user was told that the terminal is too small
  uint8_t run_incomplete;       // a program could not start or ended abnormally (see dos.h)
  uint8_t exec_error;           // set by a child whose program could not be loaded: DOS's error
  uint8_t dosbox_missing_told;  // the user was told that DOSBox is not installed
  char reserved[152];
};

inline constexpr uint32_t session_magic = 0x53445648;  // "HVDS"
inline constexpr uint32_t session_version = 1;

// The session of this process; valid after dos::start().
SessionState& session();

namespace detail {
// A fresh state: drive C:, every directory "\", an empty screen in `video_mode`.
void init_session_state(SessionState& s, uint8_t video_mode);
// Creates a session file (and its CON marker file beside it, "<file>.con") holding a
// fresh state, and maps it as this process's session. Gives a message on failure.
Result<void, std::string> create_session(const std::string& file, uint8_t video_mode);
// Maps an existing session file (a child of the session). False when it cannot.
bool attach_session(const std::string& file);
// The file of the mapped session ("" for a private one).
const std::string& session_file();
// Removes the session's files (the session's owner, at its end).
void remove_session_files();
// The host environment variable that names the session file to children.
inline constexpr const char* session_variable = "HVDOS_SESSION";
}  // namespace detail

}  // namespace dos
