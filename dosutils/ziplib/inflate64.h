// Deflate64, method 9 of the ZIP format (PKZIP 2.5 and later, 7-Zip, Windows): deflate
// with a 64 KB window, distance codes 30 and 31, and length code 285 taking 16 extra
// bits for lengths of 3 to 65,538.
#pragma once

#include <cstdint>
#include <span>

#include "ziplib/method_stream.h"

namespace ziplib {

// Decodes `in` into exactly `size` bytes given to `sink`, or names what is wrong with
// the data: one that ends before its last block, or whose blocks hold more or fewer
// bytes than `size`. Bytes after the last block are not looked at.
DecodeError inflate64(std::span<const uint8_t> in, uint64_t size, const ByteSink& sink);
// The same over data read in pieces.
DecodeError inflate64(BitReader& in, uint64_t size, const ByteSink& sink);

}  // namespace ziplib
