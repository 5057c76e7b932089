// COPY's command tail taken apart: sources joined with "+", a destination, switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct CopySource {
  std::string pattern;
  bool binary = true;
};

struct CopyArguments {
  std::vector<CopySource> sources;
  bool joined = false;  // "+" between sources: one target gets them all
  std::optional<std::string> destination;
  bool destination_binary = true;
  std::optional<std::string> error;  // "Invalid switch - /X", "Required parameter missing"
};

// /A and /B apply to the file they follow and to those after it; before any file they
// set the mode for all. Joined copies default to text mode (/A: a source ends at
// Ctrl-Z, the target gets a Ctrl-Z), single copies to binary, as DOS does.
// /V and /Y are accepted.
CopyArguments parse_copy_arguments(std::string_view tail);

}  // namespace shell
