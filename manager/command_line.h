// The manager's command line: the text after the program name, split into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The manager holds at most this many words and ignores the rest.
inline constexpr size_t max_parameters = 20;

// Splits the command tail into at most max_parameters words. Blank, comma, semicolon
// and TAB separate words (a run of them counts as one). A word that begins with " or '
// runs to the next same quote (or the end of the line), quotes dropped, separators kept;
// the character after a closing quote starts a new word. Case is kept.
std::vector<std::string> split_command_line(std::string_view tail);

}  // namespace hv
