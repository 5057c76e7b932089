// How the split files are named from the output name: NAME.1, NAME.2, ...
#pragma once

#include <string>
#include <string_view>

namespace hvsplit {

struct NameParts {
  std::string directory;  // up to and including the last "\" or ":", at most 67 characters
  std::string name;       // from there to the first ".", at most 8 characters
  std::string extension;  // the rest, at most 4 characters
};
NameParts split_name(std::string_view path);

struct SplitNaming {
  // 0 for the current drive, 1 for A:, 2 for B:, ...; -1 for a letter that names no drive.
  int target_drive = 0;
  std::string output_filename;  // after a bare drive or directory took the input's name
  std::string base_name;        // the split files are base_name + ".1", ".2", ...
};
SplitNaming name_split_files(std::string_view input_filename, std::string_view output_filename);

// base_name + "." + number.
std::string split_file_name(std::string_view base_name, int number);

// True when DOS takes the split files of base_name for a device (dos::device_name: a
// name whose part before the full stop is NUL, CON, AUX... opens the device whatever
// its extension), so NUL.1 would swallow the data and CON.1 would put it on
// the screen, and the run would pass for a split.
bool names_a_device(std::string_view base_name);

// Letters a to z turned to upper case, nothing else.
std::string upper_case(std::string_view text);

}  // namespace hvsplit
