// The encoder's frame-size table.
#include "encoder/encoder_settings.h"

#include <array>

namespace tvb {

namespace {

// The sizes the encoder codes, by their index in its frame-size command.
constexpr std::array<FrameSize, 10> kFrameSizes = {{
    {720, 480},
    {640, 480},
    {480, 480},
    {352, 480},
    {720, 576},
    {640, 576},
    {480, 576},
    {352, 576},
    {352, 240},
    {352, 288},
}};

}  // namespace

FrameSize EncoderSettings::FrameSizeFromIndex(std::uint32_t index) {
  return index < kFrameSizes.size() ? kFrameSizes[index] : kFrameSizes[0];
}

std::optional<std::uint32_t> EncoderSettings::IndexFromFrameSize(std::uint32_t width,
                                                                 std::uint32_t height) {
  const FrameSize wanted{width, height};
  for (std::uint32_t index = 0; index < kFrameSizes.size(); ++index) {
    if (kFrameSizes[index] == wanted) return index;
  }
  return std::nullopt;
}

}  // namespace tvb
