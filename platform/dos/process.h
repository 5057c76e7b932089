// Inside the platform: what dos::start and exec share with the host command hvdos.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace dos::detail {

// The file services give back what they read ahead of programs (read_ahead.cc): exec
// calls it before a child starts, as the child may change those files.
void drop_read_ahead();
// The bytes gathered by write-behind to the host, for every handle (write_behind.cc): exec
// calls it before a child starts, and the program's end.
void write_out_gathered();
// The same at the program's end, when no call is left to fail: bytes the host still
// will not take (another program filled the disk since they were gathered) are said
// on the screen.
void write_out_gathered_at_end();

// The host environment variables that carry a program's start-up data from parent to
// child. argv carries the program name and the tail's words as well, so a program
// started from a host shell sees the same thing.
inline constexpr const char* tail_variable = "HVDOS_TAIL";           // the exact command tail
inline constexpr const char* environment_variable = "HVDOS_DOSENV";  // the DOS environment
inline constexpr const char* program_variable = "HVDOS_PROGRAM";     // its own DOS path
inline constexpr const char* libexec_variable = "HVDOS_LIBEXEC";
inline constexpr const char* depth_variable = "HVDOS_DEPTH";    // programs it runs inside
inline constexpr const char* memory_variable = "HVDOS_MEMORY";  // paragraphs left for it

// The paragraphs DOS's loader gives a program's environment block: its strings, the
// empty one, the word 1 and the program's path.
uint16_t environment_paragraphs(const std::vector<std::string>& env, std::string_view path);

// The DOS environment in one host variable: entries joined by LF, "%" and LF escaped.
std::string encode_environment(const std::vector<std::string>& env);
std::vector<std::string> decode_environment(std::string_view text);

// The DOS environment that C:\AUTOEXEC.BAT's PATH, PROMPT and SET lines give (COMSPEC
// C:\COMMAND.COM unless set), from the text of the file.
std::vector<std::string> environment_from_autoexec(std::string_view text);

// The tail for the arguments of a host shell: each argument one word, joined by
// blanks after a leading blank; an argument holding a blank is put in double quotes.
std::string tail_from_arguments(int argc, char** argv);

// The program search over a file-exists predicate: candidates in the current directory
// (as relative names) and then in each PATH entry. Gives the candidate found.
std::optional<std::string> find_program(std::string_view name, std::string_view path_value,
                                        const std::vector<std::string>& extensions,
                                        const std::function<bool(const std::string&)>& exists);

// The exit code word of a child's end.
uint16_t exit_word(bool signaled, int code, uint8_t termination_type);

// hvdos: boots a session on the machine in `folder` (prepared already): a session file
// under <folder>/sessions/, the DOS environment from C:\AUTOEXEC.BAT, the standard
// handles as CON where hvdos's own are a terminal (or HVDOS_STDOUT=screen), the
// keyboard in raw mode. Then the process runs as a program of that session.
Result<void, std::string> boot_session(const std::string& folder);
// Ends the session: the terminal given back, the session files removed.
void end_session();

}  // namespace dos::detail
