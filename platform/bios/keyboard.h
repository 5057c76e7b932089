// Inside the platform: keys from standard input, byte by byte, with the look-ahead kept
// in the session so that a child never loses what its parent read ahead.
#pragma once

#include <cstdint>
#include <optional>

namespace dos::detail {

// The next key as an INT 16h word, taken from the input (waits when `wait`). The disk
// hotkeys are carried out here and never come back. nullopt: no key waiting (without
// `wait`), or the key input has ended (with `wait`).
std::optional<uint16_t> take_key(bool wait);
// Whether a key is waiting, without taking it.
bool key_waiting();
// A program waits for a key the script no longer has: a line says so, and the program
// ends as after Ctrl-C.
[[noreturn]] void end_of_key_input();
// The terminal's title shows the disk in each floppy drive.
void show_disks_in_title();
// Installs the handlers that give the terminal back on every way out, and the
// keyboard-break (SIGINT) handler. Called by dos::start.
void install_signal_handlers();
// What the owner of a session does on a way out that a signal takes (after the
// terminal's keyboard mode is given back): async-signal-safe work only.
void set_signal_cleanup(void (*cleanup)());
// Removes the files registered with remove_on_interrupt (async-signal-safe).
void remove_interrupted_files();
// Writes out the bytes that write-behind gathered, each at its offset
// (async-signal-safe; write_behind.cc).
void write_out_gathered_now();
// Ignores the break while a child runs (the child takes it); restores afterwards.
void hold_break(bool hold);

}  // namespace dos::detail
