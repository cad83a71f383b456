// The video decoder's picture controls (its processing amplifier), applied to a rendered
// UYVY frame the way the decoder's output stage does it, in this order:
//   sharpness   a luma peaking filter: bit 2 of the setting s switches it in, bits 1..0
//               then give k = (s AND 3) - 1 steps; each pixel gets k / 4 of its horizontal
//               high-pass (2 Y - left - right, the line's end pixels standing in for
//               missing neighbours), so 4 softens, 5 is flat, 6 and 7 sharpen, and 0 to 3
//               (the filter out) leave the luma flat;
//   contrast    the luma's distance from black (16) times contrast / 128;
//   brightness  a signed offset added to the luma;
//   saturation  the colour differences' distances from 128 times saturation / 128 (one byte
//               for U, one for V);
//   hue         the (U, V) vector turned by hue x 180 / 128 degrees (signed), U towards V.
// Results are rounded to the nearest value and kept within 1..254, as BT.656 samples must
// be. The neutral settings (brightness 0, contrast 128, saturation 128, hue 0, sharpness 5)
// leave every sample unchanged, as does any sharpness of 0 to 3. A blanked picture (contrast and
// saturation 0) is black.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class PictureControls {
 public:
  static constexpr std::uint8_t kUnityGain = 128;
  static constexpr std::uint8_t kFlatSharpness = 5;

  std::int8_t brightness = 0;
  std::uint8_t contrast = kUnityGain;
  std::uint8_t saturation_u = kUnityGain;
  std::uint8_t saturation_v = kUnityGain;
  std::int8_t hue = 0;
  std::uint8_t sharpness = kFlatSharpness;  // bits 2..0

  bool IsNeutral() const;
  // Applies the controls to `height` lines of `width` pixels (width even) of UYVY.
  void Apply(std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> uyvy) const;

  friend bool operator==(const PictureControls&, const PictureControls&) = default;

 private:
  void ApplyToLuma(std::span<std::uint8_t> line, std::uint32_t width,
                   std::span<std::int32_t> scratch) const;
  void ApplyToChroma(std::span<std::uint8_t> line, std::uint32_t width) const;
};

}  // namespace tvb::sim
