// Runs HV on a harness machine the way a user at the prompt would, and reads back
// what the screen showed and where the user was left.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace hvtest {

// `HV args` through a batch file that prints the current directory with CD once HV
// has ended, so the end position shows as the last line of the screen.
RunResult run_hv(Machine& m, const std::string& args, const std::string& keys = "");

// The directory CD printed after HV ended ("C:\HV").
std::string end_position(const RunResult& r);

// The text as a screen row shows it: trailing blanks removed.
std::string trimmed(std::string text);
std::vector<std::string> trimmed(std::vector<std::string> rows);

// The banner rows as the terminal shows them (UTF-8 box characters).
std::vector<std::string> banner_rows();

// The rows of the final screen from the top, trailing empty rows dropped.
std::vector<std::string> screen_rows(const RunResult& r);

// How many appeared lines equal `line` (trailing blanks aside).
int count_lines(const RunResult& r, const std::string& line);

// What the run showed on the screen, for failure messages: the final screen, that
// screen as a picture ready to paste into a test, and every line that appeared.
std::string shown(const RunResult& r);

}  // namespace hvtest
