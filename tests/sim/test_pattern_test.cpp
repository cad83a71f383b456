// A station's test pattern: its name in the dot font under its channel number, and nothing
// else that a name changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/dot_font.h"
#include "sim/test_pattern_source.h"

namespace tvb::sim::testing {
namespace {

// Renders a 720x480 UYVY station pattern for channel 4 with the name "Kest", with "ZWEI" and with
// no name, and checks two things against NamePlacement. First, every pixel of the four letter
// cells is white where the dot font has a dot and black elsewhere. Second, outside a black box one
// dot wider than the letters, all three frames are byte-for-byte equal. The second test checks
// NamePlacement's limits: long names are cut to half the width, and frames too narrow or too low
// get no letters yet still render exactly like an unnamed pattern.
constexpr std::uint32_t kWidth = 720;
constexpr std::uint32_t kHeight = 480;
// UYVY stores two pixels in four bytes (U Y V Y), so a 720-pixel line takes 1440 bytes.
constexpr std::size_t kStride = std::size_t{kWidth} * 2;
// Video-range 8-bit luma, where 16 is black and 235 is white rather than 0 and 255.
constexpr std::uint8_t kWhiteLuma = 235;
constexpr std::uint8_t kBlackLuma = 16;

std::vector<std::uint8_t> Render(TestPatternSource&& pattern) {
  std::vector<std::uint8_t> uyvy(kStride * kHeight);
  pattern.Render(7, kWidth, kHeight, uyvy);
  return uyvy;
}

std::uint8_t Luma(const std::vector<std::uint8_t>& uyvy, std::uint32_t x, std::uint32_t y) {
  // Each pixel's Y byte sits at the odd offset 2x + 1 within its line. For x = 3 that is byte 7,
  // the second Y of pair 1.
  return uyvy[kStride * y + 2 * x + 1];
}

TEST(StationPatternTest, TheNameIsDrawnInTheDotFontUnderTheChannelNumber) {
  const std::vector<std::uint8_t> kest = Render(TestPatternSource(4, "Kest"));
  const std::vector<std::uint8_t> zwei = Render(TestPatternSource(4, "ZWEI"));
  const std::vector<std::uint8_t> unnamed = Render(TestPatternSource(4));
  const TestPatternSource::Placement at = TestPatternSource::NamePlacement(kWidth, kHeight, 4);
  // All four letters of "Kest" must fit at 720 pixels; a smaller count would make the loop below
  // read past the placed name.
  ASSERT_EQ(at.letters, 4u);
  ASSERT_GE(at.scale, 1u);

  // Every dot of every letter (small letters drawn as capitals), gaps included.
  const std::uint32_t pitch = TestPatternSource::kGlyphColumns * at.scale;
  // A letter cell is kGlyphColumns * scale pixels wide, and the columns past the font's dots are
  // its gap.
  for (std::uint32_t i = 0; i < 4; ++i) {
    const DotFont::Glyph& glyph = DotFont::Of("KEST"[i]);
    for (std::uint32_t row = 0; row < DotFont::kRows * at.scale; ++row) {
      for (std::uint32_t column = 0; column < pitch; ++column) {
        // Each glyph row keeps its leftmost dot in bit 4, and column / scale picks the font
        // column, so at scale 2 screen columns 0 and 1 both read bit 4. Gap columns are always
        // black.
        const bool dot = column < DotFont::kColumns * at.scale &&
                         ((glyph[row / at.scale] >> (4 - column / at.scale)) & 1u) != 0;
        ASSERT_EQ(Luma(kest, at.x + i * pitch + column, at.y + row), dot ? kWhiteLuma : kBlackLuma)
            << "letter " << i << " row " << row << " column " << column;
      }
    }
  }

  // Names change only their black box (one dot around the letters); the box covers bars.
  const std::uint32_t left = at.x - at.scale;
  // The box reaches one scaled dot above the letters, and one dot below their kRows rows.
  const std::uint32_t top = at.y - at.scale;
  const std::uint32_t bottom = at.y + (DotFont::kRows + 1) * at.scale;
  EXPECT_NE(kest, zwei);
  EXPECT_NE(kest, unnamed);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t pair = 0; pair < kWidth / 2; ++pair) {
      // The box is tested per pixel pair because UYVY pixels share chroma in pairs. A pair counts
      // as inside once its right pixel reaches the box's left edge. The right edge is fixed at
      // kWidth - 4 (pairs up to 357), where every name ends.
      const bool in_box = y >= top && y < bottom && 2 * pair + 1 >= left && 2 * pair < kWidth - 4;
      if (in_box) continue;
      // All four bytes of the pair are compared, chroma included, not just luma.
      for (std::size_t b = kStride * y + 4 * pair; b < kStride * y + 4 * pair + 4; ++b) {
        ASSERT_EQ(kest[b], zwei[b]) << "line " << y << " pair " << pair;
        ASSERT_EQ(kest[b], unnamed[b]) << "line " << y << " pair " << pair;
      }
    }
  }
}

TEST(StationPatternTest, ANameIsCutToHalfTheWidthAndLeftOutWhereNothingFits) {
  const TestPatternSource::Placement wide = TestPatternSource::NamePlacement(kWidth, kHeight, 100);
  // With 100 letters asked for, the count is cut to 360 / pitch, the number of whole cells in half
  // the width.
  EXPECT_EQ(wide.letters, kWidth / 2 / (TestPatternSource::kGlyphColumns * wide.scale));
  // Names are right-aligned, so the last cell ends 4 pixels before the right edge.
  EXPECT_EQ(wide.x + wide.letters * TestPatternSource::kGlyphColumns * wide.scale, kWidth - 4);
  EXPECT_EQ(TestPatternSource::NamePlacement(8, 480, 4).letters, 0u);   // too narrow
  EXPECT_EQ(TestPatternSource::NamePlacement(720, 20, 4).letters, 0u);  // too low
  // A tiny frame still renders (the name simply left out).
  std::vector<std::uint8_t> tiny(8 * 2 * 20);
  TestPatternSource(4, "KEST").Render(0, 8, 20, tiny);
  // The named tiny frame must equal an unnamed one rendered with the same arguments.
  EXPECT_EQ(tiny, [] {
    std::vector<std::uint8_t> plain(8 * 2 * 20);
    TestPatternSource(4).Render(0, 8, 20, plain);
    return plain;
  }());
}

}  // namespace
}  // namespace tvb::sim::testing
