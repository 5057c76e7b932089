// Implode, method 6 of the ZIP format (PKZIP 1.01 to 1.10): matches in a 4 KB or 8 KB
// window, their lengths and distances, and optionally the literal bytes, coded with
// Shannon-Fano trees stored at the start of the data.
#pragma once

#include <cstdint>
#include <span>

#include "ziplib/method_stream.h"

namespace ziplib {

// The two bits of an entry's general purpose flags that say how it was imploded.
inline constexpr uint16_t flag_implode_8k = 0x0002;
inline constexpr uint16_t flag_implode_literal_tree = 0x0004;

// Decodes `in`, imploded as the flags say, into exactly `size` bytes given to `sink`,
// or names what is wrong with the data.
DecodeError explode(std::span<const uint8_t> in, uint16_t flags, uint64_t size,
                    const ByteSink& sink);
// The same over data read in pieces.
DecodeError explode(BitReader& in, uint16_t flags, uint64_t size, const ByteSink& sink);

}  // namespace ziplib
