// XCOPY's command tail: source, destination and switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_types.h"

namespace xcopy {

struct XcopyArguments {
  std::string source;
  std::string destination;             // empty: the current directory
  bool archive_only = false;           // /A: files with the archive bit, the bit left as it is
  bool move_archive = false;           // /M: files with the archive bit, cleared once copied
  bool subdirectories = false;         // /S
  bool empty_directories = false;      // /E (with /S)
  bool prompt_each = false;            // /P
  bool wait_first = false;             // /W
  std::optional<dos::DateTime> since;  // /D:mm-dd-yy
  std::optional<std::string> error;    // the message for a bad tail
};

// Switches may stand anywhere and be glued to a name ("NAME.??/m").
XcopyArguments parse_xcopy_arguments(std::string_view tail);

}  // namespace xcopy
