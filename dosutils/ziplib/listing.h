// The -v listing of a zipfile: a heading, one line per entry holding its compression
// ratio with a percent sign, and a totals line. No other line holds a percent sign,
// so FIND "%" keeps exactly the entries and the totals.
#pragma once

#include <string>
#include <vector>

#include "zip_command.h"
#include "zip_writer.h"

namespace ziplib {

// Lines end with CR LF.
std::string listing_text(const std::string& zip_path, const std::vector<EntryInfo>& entries,
                         const ViewOptions& view);

// The ratio shown for an entry: how much smaller the stored data is, 0..100.
int compression_ratio(uint64_t size, uint64_t compressed_size);

}  // namespace ziplib
