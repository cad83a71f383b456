// Where the virtual video decoder's picture comes from: a source renders numbered frames
// at the decoder's output size as UYVY (8-bit 4:2:2, two bytes per pixel: U Y0 V Y1). The
// bridge's analog signal asks for each frame once and splits it into its two fields.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class PictureSource {
 public:
  virtual ~PictureSource() = default;

  // Renders frame `frame` (counting from the start of virtual time) into `uyvy`, which holds
  // `height` lines of `width` pixels (`width` even, 2 x width bytes per line). Sample values
  // stay within 1..254: 0 and 255 are reserved for the timing codes.
  virtual void Render(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
                      std::span<std::uint8_t> uyvy) = 0;
};

}  // namespace tvb::sim
