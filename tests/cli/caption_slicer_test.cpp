// Line-21 slicing against the virtual board's caption waveform: every byte value, lines
// without a caption signal, and start bits that are not 0 0 1.
#include "cli/caption_slicer.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/caption_waveform.h"

namespace tvb::cli::testing {
namespace {

using sim::CaptionWaveform;

std::vector<std::uint8_t> Line(std::uint8_t first, std::uint8_t second) {
  std::vector<std::uint8_t> line(CaptionWaveform::kSamples);
  CaptionWaveform::Render(first, second, line);
  return line;
}

TEST(CaptionSlicerTest, ReadsEveryByteValueInBothPlaces) {
  for (unsigned value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const auto other = static_cast<std::uint8_t>(~value);
    const auto pair = CaptionSlicer::Slice(Line(byte, other));
    ASSERT_TRUE(pair) << "byte " << value;
    EXPECT_EQ((*pair)[0], byte);
    EXPECT_EQ((*pair)[1], other);
  }
}

TEST(CaptionSlicerTest, ToleratesAnOffsetAndAWeakerSignal) {
  // The line starts 9 samples later and swings 60% of the nominal amplitude above blanking.
  const std::vector<std::uint8_t> nominal = Line(0x94, 0x2C);
  std::vector<std::uint8_t> line(nominal.size(), CaptionWaveform::kBlankLevel);
  for (std::size_t s = 0; s + 9 < line.size(); ++s) {
    line[s + 9] = static_cast<std::uint8_t>(CaptionWaveform::kBlankLevel +
                                            (nominal[s] - CaptionWaveform::kBlankLevel) * 6 / 10);
  }
  const auto pair = CaptionSlicer::Slice(line);
  ASSERT_TRUE(pair);
  EXPECT_EQ(*pair, (std::array<std::uint8_t, 2>{0x94, 0x2C}));
}

TEST(CaptionSlicerTest, FindsNothingWithoutACaptionSignal) {
  const std::vector<std::uint8_t> blank(CaptionWaveform::kSamples, CaptionWaveform::kBlankLevel);
  EXPECT_FALSE(CaptionSlicer::Slice(blank));
  EXPECT_FALSE(CaptionSlicer::Slice(std::vector<std::uint8_t>(100, 126)));
  // The run-in alone, with the data part held high: the start bits are not 0 0 1.
  std::vector<std::uint8_t> no_start = Line(0xFF, 0xFF);
  const std::size_t data_start =
      static_cast<std::size_t>(CaptionWaveform::kRunInStart +
                               CaptionWaveform::kRunInCycles * CaptionWaveform::kSamplesPerBit);
  std::fill(no_start.begin() + static_cast<std::ptrdiff_t>(data_start), no_start.end(),
            CaptionWaveform::kHighLevel);
  EXPECT_FALSE(CaptionSlicer::Slice(no_start));
}

}  // namespace
}  // namespace tvb::cli::testing
