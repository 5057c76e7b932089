#include "splitter/piece_plan.h"

namespace hvsplit {

ModeSizes mode_sizes(bool large_mode) {
  return large_mode ? ModeSizes{40960, 81920} : ModeSizes{2048, 4096};
}

int32_t piece_limit_for_size(int32_t size_limit, int32_t block_size) {
  return size_limit % block_size == 0 ? size_limit : size_limit - block_size;
}

int32_t piece_limit_for_count(int64_t source_size, int file_count) {
  return static_cast<int32_t>(source_size / file_count);
}

int64_t count_split_files(int64_t source_size, int32_t piece_limit, int32_t block_size) {
  // Every split file but the one that meets the end holds whole blocks up to the first
  // multiple of the block size that is not below the limit.
  int64_t full = (int64_t{piece_limit} + block_size - 1) / block_size * block_size;
  int64_t full_files = source_size / full;
  int64_t rest = source_size - full_files * full;
  return full_files + 1 + (rest >= piece_limit ? 1 : 0);
}

}  // namespace hvsplit
