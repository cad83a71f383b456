// libFuzzer entry for the BT.656 parser: the input is a recipe (geometry, buffer sizes,
// chunking) and a byte stream; buffers end exactly at their FrameExtent, so the address
// sanitizer stops at the first byte written beyond one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/streaming/parser_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!tvb::RunParserFuzzInput(data, size, 0)) std::abort();
  return 0;
}
