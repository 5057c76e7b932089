// The splitter settings: what the command line asked for, read by the split run.
#pragma once

#include <cstdint>
#include <string>

namespace hvsplit {

inline constexpr size_t max_filename = 79;

struct SplitSettings {
  std::string input_filename;
  std::string output_filename;
  uint8_t file_count = 2;
  // The count as it was converted, before it is cut to 8 bits: the run refuses a count
  // of 0 or below (-1 would otherwise come through as 255 files).
  int32_t file_count_value = 2;
  bool size_limit_given = false;
  int32_t size_limit = 0;
  bool large_mode = false;
  bool delete_original = false;
  bool verify_writes = false;
  bool saved_verify = false;
  uint8_t progress_attribute = 0x07;
};

}  // namespace hvsplit
