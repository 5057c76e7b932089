// The text of the manager's screens, built as lines (code page 437 bytes, no line
// ends). The screens end every line with LF CR when they write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr std::string_view line_end = "\n\r";  // LF then CR, on the screen
inline constexpr std::string_view file_line_end = "\r\n";
inline constexpr std::string_view bel = "\a";

// The three banner lines, 79 characters each, in box characters.
std::vector<std::string> banner_lines();

// " Entered: " and the first three parameters joined by single blanks (both joining
// blanks are written even when the parameters are empty).
std::string entered_line(const std::vector<std::string>& parameters);

// One blank, the value, the suffix: " 1457664 bytes free on C:".
std::string information_line(std::string_view value, std::string_view suffix);

// One blank, the digit, one blank, the text: " 1 ZIP".
std::string menu_item(int digit, std::string_view text);

// PKZIP's exit code 2: the zipfile was written, but files it could not store (or that
// changed while it stored them) stay where they were.
inline constexpr int pkzip_left_files = 2;

// The line for a zip into `zipfile` from `directory` that ended with exit code word
// `word` (not 0): "Zip failed: the files stay in DIRECTORY, ZIPFILE was not updated", or
// for exit code 2 "Zip incomplete: ZIPFILE was updated, the files it could not store
// stay in DIRECTORY".
std::string zip_failed_line(int word, std::string_view zipfile, std::string_view directory);

// What a menu of the standard screen shows below the banner.
struct MenuBody {
  std::vector<std::string> information;  // information lines, may be none
  std::string entered;                   // the Entered line
  std::vector<std::string> headlines;
  std::string after_headlines;     // the line after the headlines: empty, or beeps
  std::vector<std::string> items;  // texts; numbered from 1
  std::string prompt = " Press a number...";
};

// The lines of a standard screen below the banner: information lines, a blank line,
// the Entered line, a blank line, the headlines, the line after them, the items,
// a blank line and the prompt.
std::vector<std::string> menu_body_lines(const MenuBody& body);

}  // namespace hv
