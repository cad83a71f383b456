// One application buffer that a stream sink fills, as the pin's stream pointer presents it: the
// stream header's data with its extent and used count, and the OffsetOut window that the
// transport-stream sink writes through.
#pragma once

#include <cstdint>

namespace tvb {

struct FrameBuffer {
  // Stream header: Data points at FrameExtent bytes; the sink sets DataUsed before completing.
  std::uint8_t* Data = nullptr;
  std::uint32_t FrameExtent = 0;
  std::uint32_t DataUsed = 0;
  // The stream pointer's OffsetOut: Count bytes at OffsetOutData.
  std::uint8_t* OffsetOutData = nullptr;
  std::uint32_t OffsetOutCount = 0;
};

}  // namespace tvb
