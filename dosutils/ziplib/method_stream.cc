#include "ziplib/method_stream.h"

#include <algorithm>

namespace ziplib {

std::string decode_message(DecodeError e) {
  switch (e) {
    case DecodeError::none:
      return "no error";
    case DecodeError::truncated:
      return "the compressed data ends too early";
    case DecodeError::too_long:
      return "the data goes on past the entry's size";
    case DecodeError::bad_code:
      return "a code that is not in the tables";
    case DecodeError::bad_control:
      return "a control code of unknown meaning";
    case DecodeError::bad_tables:
      return "the code tables at the start are damaged";
    case DecodeError::bad_distance:
      return "a match reaches back past the start";
    case DecodeError::bad_block:
      return "a damaged block header";
    case DecodeError::sink_refused:
      return "the output took no more";
  }
  return "unknown error";
}

WindowOutput::WindowOutput(uint64_t size, size_t window, const ByteSink& sink)
    : size_(size), sink_(sink) {
  // Pieces of at least 64 KB for the sink; twice the window, so that a match's source
  // and its copy never overlap within one run of copy().
  size_t n = 1;
  while (n < 2 * window || n < 64 * 1024) n <<= 1;
  buffer_.assign(n, 0);
}

bool WindowOutput::copy(size_t distance, uint64_t length) {
  length = std::min(length, room());
  const size_t mask = buffer_.size() - 1;
  while (length > 0) {
    // Runs that touch neither the buffer's end nor their own source go at once.
    size_t from = (at_ + buffer_.size() - distance) & mask;
    size_t run = static_cast<size_t>(std::min<uint64_t>(length, buffer_.size() - at_));
    run = std::min(run, buffer_.size() - from);
    if (distance < run) run = distance;
    std::copy_n(buffer_.begin() + static_cast<ptrdiff_t>(from), run,
                buffer_.begin() + static_cast<ptrdiff_t>(at_));
    at_ += run;
    written_ += run;
    length -= run;
    if (at_ == buffer_.size() && !flush()) return false;
  }
  return true;
}

bool WindowOutput::flush() {
  if (at_ > handed_ && !sink_(buffer_.data() + handed_, at_ - handed_)) return false;
  handed_ = at_;
  if (at_ == buffer_.size()) at_ = handed_ = 0;
  return true;
}

}  // namespace ziplib
