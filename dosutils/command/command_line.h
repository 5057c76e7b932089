// Taking a command line apart: pipes, redirections, the command word and its tail.
// Pure text functions; nothing here touches a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Redirections {
  std::string input;   // "< FILE"
  std::string output;  // "> FILE" or ">> FILE"
  bool append = false;
};

struct RedirectedLine {
  std::string text;  // the line without its redirections, trailing blanks removed
  Redirections redirections;
  std::optional<std::string> error;  // a ">" or "<" with no file name after it
};

// Takes "<", ">" and ">>" with their file names out of a line. Characters inside
// double quotes are left alone (FIND ">" is a search text). The last one of each
// kind wins, as in DOS.
RedirectedLine take_redirections(std::string_view line);

// The parts of a line between "|" outside double quotes; one part without a pipe.
std::vector<std::string> split_pipeline(std::string_view line);

struct CommandWord {
  std::string word;  // as typed ("cd", "C:\DOS\XCOPY"); upper case for a built-in
  std::string tail;  // everything after it, leading blank included (" \HV", "\HV")
  bool builtin = false;
};

// The command word ends at a blank, TAB, "/", "," ";" "=" or "+" (DIR/W, COPY/B).
// A built-in name also ends at "\" or "." ("cd\hv", "cd..", "echo."), so those run
// the built-in with the rest as tail; a program path ("C:\DOS\XCOPY") stays whole.
CommandWord split_command(std::string_view line,
                          const std::function<bool(std::string_view)>& is_builtin);

// Arguments as batch files see them: split at blanks, TABs, ",", ";" and "=";
// double-quoted parts stay in one argument, quotes kept.
std::vector<std::string> split_arguments(std::string_view tail);

// "A:" alone (the drive change), giving the drive number; nothing otherwise.
std::optional<int> drive_change(std::string_view word);

}  // namespace shell
