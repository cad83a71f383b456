// The decoder's processing amplifier on a rendered frame.
#include "sim/picture_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tvb::sim {
namespace {

constexpr std::int32_t kBlack = 16;
constexpr std::int32_t kNeutralChroma = 128;
constexpr std::int32_t kLowestSample = 1;
constexpr std::int32_t kHighestSample = 254;
constexpr std::int32_t kPeakingSteps = 4;        // a step adds a quarter of the high-pass
constexpr std::int32_t kRotationUnit = 1 << 14;  // fixed-point 1.0 of the hue rotation
constexpr double kHueStep = std::numbers::pi / 128;

// numerator / denominator rounded to the nearest integer, halves away from zero.
std::int32_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t half = denominator / 2;
  return static_cast<std::int32_t>(numerator >= 0 ? (numerator + half) / denominator
                                                  : (numerator - half) / denominator);
}

std::uint8_t Sample(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp(value, kLowestSample, kHighestSample));
}

// Bit 2 switches the peaking stage in; bits 1..0 then give its steps, -1 (4) to 2 (7).
std::int32_t PeakingSteps(std::uint8_t sharpness) {
  if ((sharpness & 4) == 0) return 0;
  return static_cast<std::int32_t>(sharpness & 3) - 1;
}

}  // namespace

bool PictureControls::IsNeutral() const {
  return brightness == 0 && contrast == kUnityGain && saturation_u == kUnityGain &&
         saturation_v == kUnityGain && hue == 0 && PeakingSteps(sharpness) == 0;
}

void PictureControls::Apply(std::uint32_t width, std::uint32_t height,
                            std::span<std::uint8_t> uyvy) const {
  if (IsNeutral()) return;
  const std::size_t stride = std::size_t{width} * 2;
  std::vector<std::int32_t> scratch(width);
  for (std::uint32_t line = 0; line < height; ++line) {
    const std::span<std::uint8_t> row = uyvy.subspan(stride * line, stride);
    ApplyToLuma(row, width, scratch);
    ApplyToChroma(row, width);
  }
}

void PictureControls::ApplyToLuma(std::span<std::uint8_t> line, std::uint32_t width,
                                  std::span<std::int32_t> scratch) const {
  // Luma sits at the odd bytes of UYVY.
  for (std::uint32_t x = 0; x < width; ++x) scratch[x] = line[2 * x + 1];
  const std::int32_t steps = PeakingSteps(sharpness);
  for (std::uint32_t x = 0; x < width; ++x) {
    std::int32_t luma = scratch[x];
    if (steps != 0) {
      const std::int32_t left = scratch[x == 0 ? 0 : x - 1];
      const std::int32_t right = scratch[x + 1 == width ? x : x + 1];
      luma += RoundedQuotient(std::int64_t{steps} * (2 * luma - left - right), kPeakingSteps);
    }
    luma =
        kBlack + RoundedQuotient(std::int64_t{luma - kBlack} * contrast, kUnityGain) + brightness;
    line[2 * x + 1] = Sample(luma);
  }
}

void PictureControls::ApplyToChroma(std::span<std::uint8_t> line, std::uint32_t width) const {
  const double angle = kHueStep * hue;
  const auto cosine = static_cast<std::int64_t>(std::lround(std::cos(angle) * kRotationUnit));
  const auto sine = static_cast<std::int64_t>(std::lround(std::sin(angle) * kRotationUnit));
  // One U and one V per pixel pair: U at byte 0, V at byte 2 of each four.
  for (std::size_t at = 0; at + 3 < std::size_t{width} * 2; at += 4) {
    const std::int64_t u =
        RoundedQuotient(std::int64_t{line[at] - kNeutralChroma} * saturation_u, kUnityGain);
    const std::int64_t v =
        RoundedQuotient(std::int64_t{line[at + 2] - kNeutralChroma} * saturation_v, kUnityGain);
    line[at] = Sample(kNeutralChroma + RoundedQuotient(u * cosine - v * sine, kRotationUnit));
    line[at + 2] = Sample(kNeutralChroma + RoundedQuotient(v * cosine + u * sine, kRotationUnit));
  }
}

}  // namespace tvb::sim
