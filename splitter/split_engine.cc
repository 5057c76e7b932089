#include "splitter/split_engine.h"

#include <cstdio>
#include <vector>

#include "splitter/piece_plan.h"
#include "splitter/split_naming.h"

namespace hvsplit {

namespace {

constexpr uint32_t day_ms = 24u * 60 * 60 * 1000;
constexpr uint8_t ctrl_c = 3;
constexpr int screen_columns = 80;
// " writing ", " bytes..." and "finished." with the largest count (ten digits): the
// room the progress needs on its row.
constexpr int progress_width = 9 + 10 + 9 + 9;

}  // namespace

std::string outcome_message(SplitResult result, bool large_mode) {
  switch (result) {
    case SplitResult::ok:
      return "";
    case SplitResult::cannot_open_input:
      return "Can't open input file!";
    case SplitResult::cannot_make_output:
      return "Can't make output file!";
    case SplitResult::not_enough_space:
      return "Not enoug  s  ce on target drive!";
    case SplitResult::disk_full:
      return "Can't write. Disk is full!";
    case SplitResult::user_break:
      return "User  reak!";
    case SplitResult::size_limit_too_small:
      return large_mode ? "Size limit must be at least 81920 bytes!"
                        : "Size limit must be at least 4096 bytes!";
    case SplitResult::source_too_small:
      return large_mode ? "Source file must be at least 81920 bytes in size!"
                        : "Source file must be at least 4096 bytes in size!";
    case SplitResult::cannot_read_input:
      return "Can't read input file! No split files were kept.";
    case SplitResult::invalid_file_count:
      return "Number of files must be at least 1!";
    case SplitResult::too_many_split_files:
      return "More than 999 split files! Use a larger size limit.";
    case SplitResult::source_is_split_file:
      return "Source file is one of its own split files! Give an output name.";
  }
  return "";
}

uint32_t clock_ms(const ClockTime& t) {
  return ((uint32_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10u;
}

// The clock starts again at 0 at midnight: a run that crosses it has taken the rest of
// the old day and the start of the new one.
uint32_t elapsed_ms(uint32_t start_ms, uint32_t now_ms) {
  return now_ms >= start_ms ? now_ms - start_ms : day_ms - start_ms + now_ms;
}

std::string format_seconds(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%04u", ms / 1000, (ms % 1000) * 10);
  return text;
}

SplitEngine::SplitEngine(Console& console, DosPort& dos, const SplitSettings& settings)
    : console_(console), dos_(dos), settings_(settings) {}

void SplitEngine::run() {
  console_.set_break_cleanup([this] { on_break(); });
  console_.line_end();
  console_.write("Splitting file: \"" + upper_case(settings_.input_filename) + "\"");
  console_.line_end();
  uint32_t start = clock_ms(dos_.time_of_day());
  SplitResult result =
      split_file(settings_.input_filename, settings_.output_filename, settings_.file_count);
  if (settings_.verify_writes) dos_.set_verify(settings_.saved_verify);
  console_.set_break_cleanup(nullptr);
  if (result == SplitResult::ok) {
    if (settings_.delete_original && dos_.remove(settings_.input_filename) != dos::Error::none) {
      console_.line_end();
      console_.bell();
      console_.write("Error: " + upper_case(settings_.input_filename) +
                     " is read-only. Can't delete it!");
      console_.line_end();
    }
    uint32_t elapsed = elapsed_ms(start, clock_ms(dos_.time_of_day()));
    console_.write("Amount of time: " + format_seconds(elapsed) + " seconds.");
    console_.line_end();
    return;
  }
  console_.bell();
  console_.line_end();
  if (result != SplitResult::user_break) console_.write("Error: ");
  console_.write(outcome_message(result, settings_.large_mode));
  console_.line_end();
}

SplitResult SplitEngine::split_file(const std::string& input_filename,
                                    const std::string& output_filename, uint8_t file_count) {
  const ModeSizes sizes = mode_sizes(settings_.large_mode);
  int64_t size = 0;
  if (SplitResult r = open_source(input_filename, size); r != SplitResult::ok) return r;
  int32_t piece_limit = 0;
  bool limit_too_small = false;
  if (SplitResult r = plan_pieces(input_filename, output_filename, file_count, sizes, size,
                                  piece_limit, limit_too_small);
      r != SplitResult::ok)
    return r;
  if (SplitResult r = create_first_piece(limit_too_small); r != SplitResult::ok) return r;
  return copy_pieces(sizes, piece_limit);
}

// The source, open, and its size, no smaller than the mode's least.
SplitResult SplitEngine::open_source(const std::string& input_filename, int64_t& size) {
  dos::Result<int> source = dos_.open_read(input_filename);
  if (!source) return SplitResult::cannot_open_input;
  source_ = *source;
  dos::Result<uint64_t> source_size = dos_.file_size(source_);
  if (!source_size) {
    close_files();
    return SplitResult::cannot_read_input;
  }
  size = static_cast<int64_t>(*source_size);
  if (size < mode_sizes(settings_.large_mode).minimum_size) {
    close_files();
    return SplitResult::source_too_small;
  }
  return SplitResult::ok;
}

// The split files' names and the bytes each takes. The refusals of our own come before
// the first split file is created, so that they leave the disk as it was.
SplitResult SplitEngine::plan_pieces(const std::string& input_filename,
                                     const std::string& output_filename, uint8_t file_count,
                                     const ModeSizes& sizes, int64_t size, int32_t& piece_limit,
                                     bool& limit_too_small) {
  auto give_up = [this](SplitResult result) {
    close_files();
    return result;
  };
  SplitNaming naming = name_split_files(input_filename, output_filename);
  FreeSpace free = naming.target_drive < 0 ? FreeSpace{} : dos_.free_space(naming.target_drive);
  if (!free.known || free.bytes < size) return give_up(SplitResult::not_enough_space);
  base_name_ = naming.base_name;

  limit_too_small = settings_.size_limit_given && settings_.size_limit < sizes.minimum_size;
  piece_limit = 0;
  if (settings_.size_limit_given) {
    if (!limit_too_small)
      piece_limit = piece_limit_for_size(settings_.size_limit, sizes.block_size);
  } else {
    if (file_count == 0 || settings_.file_count_value <= 0) {
      return give_up(SplitResult::invalid_file_count);
    }
    piece_limit = piece_limit_for_count(size, file_count);
  }
  int64_t files = limit_too_small ? 1 : count_split_files(size, piece_limit, sizes.block_size);
  if (files > max_split_files) return give_up(SplitResult::too_many_split_files);
  if (is_own_split_file(input_filename, files)) return give_up(SplitResult::source_is_split_file);
  // A device takes what is written and keeps nothing: no split file can be made there.
  if (names_a_device(base_name_)) return give_up(SplitResult::cannot_make_output);
  return SplitResult::ok;
}

SplitResult SplitEngine::create_first_piece(bool limit_too_small) {
  dos::Result<int> first = dos_.create(split_file_name(base_name_, 1));
  if (!first) {
    close_files();
    return SplitResult::cannot_make_output;
  }
  piece_ = *first;
  piece_number_ = 1;
  if (limit_too_small) {
    close_files();
    return SplitResult::size_limit_too_small;
  }
  return SplitResult::ok;
}

// The source copied block by block into split files of `piece_limit` bytes.
SplitResult SplitEngine::copy_pieces(const ModeSizes& sizes, int32_t piece_limit) {
  splitting_ = true;
  write_creating_line();
  std::vector<char> buffer(static_cast<size_t>(sizes.block_size));
  int64_t bytes_in_piece = 0;
  SplitResult result = SplitResult::ok;
  for (;;) {
    dos::Result<uint32_t> got_result = dos_.read(source_, buffer.data(), buffer.size());
    if (!got_result) {
      // Not the end of the source: a set without its end must not pass for a split.
      close_files();
      delete_split_files();
      splitting_ = false;
      return SplitResult::cannot_read_input;
    }
    const uint32_t got = *got_result;
    uint32_t put = 0;
    if (got > 0) {
      dos::Result<uint32_t> put_result = dos_.write(piece_, buffer.data(), got);
      put = put_result.value_or(0);  // a write that fails outright stores nothing
    }
    if (console_.key_waiting() && console_.next_key() == ctrl_c) {
      close_files();
      delete_split_files();
      splitting_ = false;
      return SplitResult::user_break;
    }
    // The counter shows what the split file holds, also after a short write.
    bytes_in_piece += put;
    draw_progress(bytes_in_piece);
    if (put != got) {
      result = SplitResult::disk_full;
      break;
    }
    if (got == 0) break;
    if (bytes_in_piece >= piece_limit) {
      if (SplitResult r = start_next_piece(bytes_in_piece); r != SplitResult::ok) return r;
      bytes_in_piece = 0;
    }
  }
  const bool closed = close_files();
  splitting_ = false;
  finish_line(bytes_in_piece);
  if (!closed) result = SplitResult::disk_full;
  return result;
}

// The full split file closed and the next one created.
SplitResult SplitEngine::start_next_piece(int64_t bytes_in_piece) {
  finish_line(bytes_in_piece);
  // A split file that cannot be closed may lack its last writes: a failed write.
  const bool closed = dos_.close(piece_) == dos::Error::none;
  piece_ = -1;
  if (!closed) {
    close_files();
    splitting_ = false;
    return SplitResult::disk_full;
  }
  ++piece_number_;
  write_creating_line();
  dos::Result<int> next = dos_.create(split_file_name(base_name_, piece_number_));
  if (!next) {
    close_files();
    delete_split_files();
    splitting_ = false;
    return SplitResult::cannot_make_output;
  }
  piece_ = *next;
  return SplitResult::ok;
}

void SplitEngine::write_creating_line() {
  console_.write(" Creating file: " + upper_case(split_file_name(base_name_, piece_number_)) + ",");
  // A long name leaves too little of the row for the counter: it goes on the next row
  // rather than running into the cells below or past the screen's edge.
  if (console_.cursor_column() + progress_width - 1 > screen_columns) console_.line_end();
}

void SplitEngine::draw_progress(int64_t bytes_in_piece) {
  console_.write_text_at(console_.cursor_column(), console_.cursor_row(),
                         settings_.progress_attribute,
                         " writing " + std::to_string(bytes_in_piece) + " bytes...");
}

void SplitEngine::finish_line(int64_t bytes_in_piece) {
  int digits = static_cast<int>(std::to_string(bytes_in_piece).size());
  console_.move_cursor(console_.cursor_column() + digits + 18, console_.cursor_row());
  console_.write("finished.");
  console_.line_end();
}

// False when the split file would not close: what was written to it may not be there.
bool SplitEngine::close_files() {
  if (source_ >= 0) dos_.close(source_);
  bool closed = piece_ < 0 || dos_.close(piece_) == dos::Error::none;
  source_ = -1;
  piece_ = -1;
  return closed;
}

// One by one by name; one that was never made is passed over.
void SplitEngine::delete_split_files() {
  for (int n = 1; n <= piece_number_; ++n) dos_.remove(split_file_name(base_name_, n));
}

bool SplitEngine::is_own_split_file(const std::string& input_filename, int64_t files) {
  auto canonical = [this](std::string_view path) {
    dos::Result<std::string> full = dos_.full_path(path);
    return upper_case(full ? *full : std::string(path));
  };
  const std::string source = canonical(input_filename);
  for (int64_t n = 1; n <= files; ++n) {
    if (canonical(split_file_name(base_name_, static_cast<int>(n))) == source) return true;
  }
  return false;
}

// The break key ends the program at once; what it leaves must not look like a
// finished set, and the verify setting goes back to what the user had.
void SplitEngine::on_break() {
  if (splitting_) {
    close_files();
    delete_split_files();
    splitting_ = false;
  }
  if (settings_.verify_writes) dos_.set_verify(settings_.saved_verify);
}

}  // namespace hvsplit
