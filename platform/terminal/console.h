// Inside the platform: the CON device, between the file services and the screen.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

struct stat;

namespace dos::detail {

// The one lock of the console and the BIOS: every entry point of the keyboard, the
// screen and CON holds it, so threads of a program take turns (a key wait holds it
// until the key comes). Recursive: the services call one another.
std::recursive_mutex& console_lock();
using ConsoleGuard = std::lock_guard<std::recursive_mutex>;

// Output to CON: teletype through the screen model (CR, LF, BS, BEL, TAB act).
void console_write(std::string_view bytes);
// Input from CON: key bytes from the keyboard (standard input of the session), as a
// DOS read of handle 0 gives them when it is the console: the line typed up to CR.
int32_t console_read(void* buffer, uint32_t count);
// True when the host descriptor stands for the CON device.
bool is_console_fd(int fd);
// The same for a descriptor whose host status is already at hand.
bool is_console_stat(int fd, const struct ::stat& st);
// A new host descriptor that stands for CON (for open("CON") and redirection); -1 on failure.
int open_console_fd();

}  // namespace dos::detail
