// The split run: cuts the source into split files NAME.1, NAME.2, ... by count or by
// size limit, draws the progress in place and reports one outcome.
#pragma once

#include <cstdint>
#include <string>

#include "splitter/console.h"
#include "splitter/dos_port.h"
#include "splitter/piece_plan.h"
#include "splitter/split_settings.h"

namespace hvsplit {

enum class SplitResult : uint8_t {
  ok = 0,
  cannot_open_input = 1,
  cannot_make_output = 2,
  not_enough_space = 3,
  disk_full = 4,
  user_break = 5,
  size_limit_too_small = 6,
  source_too_small = 7,
  // Refusals of our own, each made before a split file is written:
  cannot_read_input = 8,      // a read failed: the split files of the run are taken back
  invalid_file_count = 9,     // a count of 0 or below
  too_many_split_files = 10,  // more than max_split_files
  source_is_split_file = 11,  // the source would be overwritten by one of its split files
};

// The message after "Error: " (or alone, for user_break).
std::string outcome_message(SplitResult result, bool large_mode);

// Time of day in milliseconds since midnight, and the time from start to now, across
// midnight too.
uint32_t clock_ms(const ClockTime& t);
uint32_t elapsed_ms(uint32_t start_ms, uint32_t now_ms);
// Seconds with four decimals: 2700 ms gives "2.7000".
std::string format_seconds(uint32_t ms);

class SplitEngine {
 public:
  SplitEngine(Console& console, DosPort& dos, const SplitSettings& settings);

  // The whole run: header, split, verify setting put back, outcome, deletion of the
  // source on request, elapsed time.
  void run();

  SplitResult split_file(const std::string& input_filename, const std::string& output_filename,
                         uint8_t file_count);

 private:
  // The steps of split_file; each gives ok to go on.
  SplitResult open_source(const std::string& input_filename, int64_t& size);
  SplitResult plan_pieces(const std::string& input_filename, const std::string& output_filename,
                          uint8_t file_count, const ModeSizes& sizes, int64_t size,
                          int32_t& piece_limit, bool& limit_too_small);
  SplitResult create_first_piece(bool limit_too_small);
  SplitResult copy_pieces(const ModeSizes& sizes, int32_t piece_limit);
  SplitResult start_next_piece(int64_t bytes_in_piece);
  void write_creating_line();
  void draw_progress(int64_t bytes_in_piece);
  void finish_line(int64_t bytes_in_piece);
  void delete_split_files();
  bool close_files();
  bool is_own_split_file(const std::string& input_filename, int64_t files);
  void on_break();

  Console& console_;
  DosPort& dos_;
  const SplitSettings& settings_;
  std::string base_name_;
  int source_ = -1;
  int piece_ = -1;
  int piece_number_ = 0;  // wider than a byte: more than 255 split files are fine
  bool splitting_ = false;
};

}  // namespace hvsplit
