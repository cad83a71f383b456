// Helpers of the parser's tests: feeding a stream in chunks and the frames it should give.
#pragma once

#include <cstdint>
#include <vector>

#include "streaming/bt656_parser.h"

namespace tvb {

// Hands `bytes` to the parser in chunks of `chunk_size` bytes (the last one shorter).
void ParseInChunks(Bt656Parser& parser, const std::vector<std::uint8_t>& bytes,
                   std::size_t chunk_size);
// Hands `bytes` to the parser cut at the given ascending positions.
void ParseSplitAt(Bt656Parser& parser, const std::vector<std::uint8_t>& bytes,
                  const std::vector<std::size_t>& cuts);
// A frame of `extent` bytes whose lines `first` ... `first + count - 1` (at `stride`) hold
// `length` bytes of picture line `picture_first + i`; all else unwritten. With `luma_only` they
// hold the luma samples of the UYVY line (its odd bytes), `length` of them.
std::vector<std::uint8_t> ExpectedLines(std::uint32_t extent, std::uint32_t stride,
                                        std::uint32_t length, std::uint32_t first,
                                        std::uint32_t count, std::uint32_t picture_first,
                                        bool luma_only = false);

}  // namespace tvb
