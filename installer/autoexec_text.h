// The text rules of the installer: how AUTOEXEC.BAT is cut into lines, which lines
// are PATH lines, and what is appended to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install {

// Cuts DOS text into lines, fed in pieces as it is read.
//  - A CR ends a line; the LF bytes that directly follow it belong to that line end.
//  - An LF that follows no CR (a file written with lone LF line ends) ends a line too,
//    so such lines stay apart instead of running together.
//  - A Ctrl-Z (0x1A) ends the text: it and everything after it are dropped.
//  - The last line may end at the end of the text without a line end.
// Lines have no length limit: a long line stays one line.
class LineSplitter {
 public:
  // Appends the lines that `bytes` completes to `lines`.
  void feed(std::string_view bytes, std::vector<std::string>& lines);
  // At the end of the text: appends the last line when it has no line end.
  void finish(std::vector<std::string>& lines);
  // A Ctrl-Z has been seen; what follows it no longer matters.
  bool ended() const { return ended_; }

 private:
  std::string line_;
  bool in_line_end_ = false;  // inside the LF run that follows a CR
  bool ended_ = false;
};

// All lines of a text at once.
std::vector<std::string> split_lines(std::string_view text);

// Upper-cases the letters a to z only (code page 437 letters above 127 stay).
std::string upper_case(std::string_view text);

// A line whose first four characters, upper-cased, are "PATH": PATH=, path, PATHS
// match; SET PATH=, a line starting with a blank and a short line do not.
bool is_path_line(std::string_view line);

// ";" + the accepted drive argument + "\HV": ";C:\HV" for C:.
std::string path_suffix(std::string_view drive_argument);

// The line as it goes to the edited file: PATH lines get the suffix, and every line
// ends with CR LF.
std::string edited_line(std::string_view line, std::string_view suffix);

// The whole edited text of an AUTOEXEC.BAT, as the installer's two passes produce it.
std::string edit_autoexec(std::string_view text, std::string_view suffix);

}  // namespace install
