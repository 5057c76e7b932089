// Reduce, methods 2 to 5 of the ZIP format (PKZIP 0.9 and 1.0): runs and matches
// escaped by a DLE byte, coded again with a follower set for each byte.
#pragma once

#include <cstdint>
#include <span>

#include "ziplib/method_stream.h"

namespace ziplib {

// Decodes `in`, reduced with `factor` 1 to 4 (method 2 to 5), into exactly `size` bytes
// given to `sink`, or names what is wrong with the data.
DecodeError unreduce(std::span<const uint8_t> in, int factor, uint64_t size, const ByteSink& sink);
// The same over data read in pieces.
DecodeError unreduce(BitReader& in, int factor, uint64_t size, const ByteSink& sink);

}  // namespace ziplib
