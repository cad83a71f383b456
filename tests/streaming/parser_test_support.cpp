// Helpers of the parser's tests: feeding a stream in chunks and the frames it should give.
#include "tests/streaming/parser_test_support.h"

#include <algorithm>

#include "tests/streaming/bt656_stream_builder.h"
#include "tests/streaming/fake_frame_pin.h"

namespace tvb {

void ParseInChunks(Bt656Parser& parser, const std::vector<std::uint8_t>& bytes,
                   std::size_t chunk_size) {
  // The last chunk may be shorter: 10 bytes in chunks of 4 parse as 4, 4 and 2.
  for (std::size_t at = 0; at < bytes.size(); at += chunk_size) {
    const std::size_t length = std::min(chunk_size, bytes.size() - at);
    parser.Parse(bytes.data() + at, static_cast<std::uint32_t>(length));
  }
}

// Cuts are absolute offsets. A cut not past the previous one is skipped, so repeated or backward
// cuts parse no byte twice: 10 bytes with cuts {3, 3, 7} parse as 3, 4 and 3.
void ParseSplitAt(Bt656Parser& parser, const std::vector<std::uint8_t>& bytes,
                  const std::vector<std::size_t>& cuts) {
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (cut > at) parser.Parse(bytes.data() + at, static_cast<std::uint32_t>(cut - at));
    at = std::max(at, cut);
  }
  if (at < bytes.size()) {
    parser.Parse(bytes.data() + at, static_cast<std::uint32_t>(bytes.size() - at));
  }
}

std::vector<std::uint8_t> ExpectedLines(std::uint32_t extent, std::uint32_t stride,
                                        std::uint32_t length, std::uint32_t first,
                                        std::uint32_t count, std::uint32_t picture_first,
                                        bool luma_only) {
  // The frame starts as kUnwritten, as the pin fills its buffers, so bytes outside the expected
  // lines compare equal only if the parser left them alone.
  std::vector<std::uint8_t> frame(extent, FakeFramePin::kUnwritten);
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::uint32_t b = 0; b < length; ++b) {
      // Luma-only lines keep the odd bytes sent, so byte 2 of a line comes from sent byte 5.
      const std::uint32_t sent = luma_only ? 2 * b + 1 : b;
      // Line first + i starts at its row times stride: with stride 16 and first 1, the first line
      // starts at byte 16.
      frame[(first + i) * stride + b] = Bt656StreamBuilder::PictureByte(picture_first + i, sent);
    }
  }
  return frame;
}

}  // namespace tvb
