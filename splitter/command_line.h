// The splitter's command line: words of the command tail, the options, the usage screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "splitter/dos_port.h"
#include "splitter/split_settings.h"

namespace hvsplit {

// The command tail split at blanks; no quoting.
std::vector<std::string> split_command_tail(std::string_view tail);

struct CommandLine {
  enum class Status { usage, run, size_limit_error, invalid_option };
  Status status = Status::usage;
  SplitSettings settings;
  // For size_limit_error the text after "/s"; for invalid_option the whole argument.
  std::string error_text;
};

// Reads the words into the settings. /v switches the disk-verify setting on at once
// (remembering the setting it found the first time); when an option error ends the
// parse, a setting /v switched on is put back. progress_attribute is left to the caller.
CommandLine parse_command_line(const std::vector<std::string>& words, DosPort& dos);

// The usage screen, line by line.
const std::vector<std::string>& usage_lines();

}  // namespace hvsplit
