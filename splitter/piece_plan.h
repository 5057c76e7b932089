// The sizes of the split files: block size and minimum by mode, the piece limit from a
// size limit or a count, and how many split files a source gives.
#pragma once

#include <cstdint>

namespace hvsplit {

struct ModeSizes {
  int32_t block_size;
  int32_t minimum_size;  // two blocks: the smallest source and the smallest size limit
};
ModeSizes mode_sizes(bool large_mode);

// A split file is closed as soon as it holds piece_limit bytes or more, at a block
// boundary except at the end of the source. A size limit that is no multiple of the
// block size is lowered by one block, so that no split file grows past it.
int32_t piece_limit_for_size(int32_t size_limit, int32_t block_size);
int32_t piece_limit_for_count(int64_t source_size, int file_count);

// The number of split files the copy loop makes from a source (piece_limit >= 1),
// counting the empty one that follows when the rest reaches the limit.
int64_t count_split_files(int64_t source_size, int32_t piece_limit, int32_t block_size);

// Split file numbers go into the extension, which holds three digits.
inline constexpr int max_split_files = 999;

}  // namespace hvsplit
