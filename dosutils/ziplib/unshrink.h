// Shrink, method 1 of the ZIP format (PKZIP 0.9 and 1.0): LZW with codes of 9 up to 13
// bits, where the compressor itself raises the width and clears the table's leaves.
#pragma once

#include <cstdint>
#include <span>

#include "ziplib/method_stream.h"

namespace ziplib {

// Decodes `in` into exactly `size` bytes given to `sink`, or names what is wrong with
// the data. Bits after the last byte are not looked at.
DecodeError unshrink(std::span<const uint8_t> in, uint64_t size, const ByteSink& sink);
// The same over data read in pieces.
DecodeError unshrink(BitReader& in, uint64_t size, const ByteSink& sink);

}  // namespace ziplib
