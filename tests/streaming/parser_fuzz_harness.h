// One fuzz input for the parser: a few leading bytes choose the pins' geometry, their buffer
// sizes and the chunking; the rest is the byte stream. Shared by the libFuzzer target and the
// GoogleTest that runs a fixed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvb {

// Bytes of an input that are read as the recipe before the stream.
inline constexpr std::size_t kParserFuzzHeaderBytes = 4;

// Parses the input's stream with video, VBI, caption and audio pins attached. With
// `guard_bytes` 0 every buffer ends exactly at its FrameExtent (for the address sanitizer);
// otherwise that many guard bytes follow each buffer and are checked. Returns false when a
// buffer was written beyond its extent or completed with DataUsed beyond it. The pins and their
// buffers are kept from one call to the next (one thread at a time).
bool RunParserFuzzInput(const std::uint8_t* data, std::size_t size, std::uint32_t guard_bytes);

}  // namespace tvb
