// The device's video standard switch: within one line count only the decoder and the profile
// change; across 525 and 625 lines the output size, the encoder's frame size and rate and the
// ranges of the open capture filters follow.
#include "driver/video_standard_switch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_data_ranges.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// Checks the device's video standard switch on a plugged virtual board whose profile starts at
// NTSC-M. Each case picks a hardware or software encoder, switches to `from`, presets the encoder
// frame-size index and a frame-rate code of 99, and sizes the decoder output to match that index.
// It then opens a capture filter, switches to `to`, and checks the decoder, the demodulator, the
// stored profile value, the output size, the encoder settings and the open filter's ranges. A last
// test checks the encoder frame-size table in both directions.
constexpr std::uint32_t kNtscM = 0x1;
constexpr std::uint32_t kPalB = 0x10;
constexpr std::uint32_t kPalM = 0x200;
constexpr std::uint32_t kPalN = 0x400;
constexpr std::uint32_t kSecamL = 0x40000;

struct SwitchCase {
  const char* name;
  std::uint32_t from;  // the standard switched to first
  std::uint32_t frame_size_index;
  bool hardware_encoder;
  std::uint32_t to;
  // Expected after the switch to `to`.
  std::uint32_t format_type;
  std::uint32_t width, height;
  // Index into the encoder frame-size table checked at the end of the file. For example,
  // NtscToPalNarrowFullHeight starts at index 3 (352x480) and must end at index 7 (352x576): the
  // width is kept and the height moves to the other line count.
  std::uint32_t new_frame_size_index;
  std::uint32_t frame_rate_code;
  // Chooses whether pin 2's first data range must equal the PAL or the NTSC UYVY range.
  bool pal_ranges;
};

// The test presets the encoder's frame-rate code to 99, which marks "not changed by the switch":
// only a change of line count with the hardware encoder sets it.
const SwitchCase kSwitchCases[] = {
    {"NtscToPalFullSize", kNtscM, 0, false, kPalB, 0, 720, 576, 4, 99, true},
    {"NtscToPalHalfSize", kNtscM, 8, false, kPalB, 0, 352, 288, 9, 99, true},
    {"NtscToPalWithEncoderRate", kNtscM, 0, true, kPalB, 0, 720, 576, 4, 1, true},
    {"PalToNtscWithEncoderRate", kPalB, 4, true, kNtscM, 1, 720, 480, 0, 0, false},
    {"SecamToPalKeepsHeight", kSecamL, 4, false, kPalB, 0, 720, 576, 4, 99, true},
    {"NtscToPalMShortPath", kNtscM, 0, true, kPalM, 1, 720, 480, 0, 99, false},
    {"PalToPalNShortPath", kPalB, 9, true, kPalN, 4, 352, 288, 9, 99, true},
    {"NtscToPalNarrowFullHeight", kNtscM, 3, false, kPalB, 0, 352, 576, 7, 99, true},
};

class VideoStandardSwitchTest : public DriverTest,
                                public ::testing::WithParamInterface<SwitchCase> {
 protected:
  // Reads VideoStandard from the board's DriverData registry key. A value that is not exactly four
  // bytes yields 0xDEAD, which matches none of the standards used in the cases, so the comparison
  // fails.
  std::uint32_t StoredStandard(const Board& board) {
    RegValue value;
    EXPECT_EQ(
        Registry::System().QueryValue(board.driver_key + "\\DriverData", "VideoStandard", &value),
        STATUS_SUCCESS);
    return value.data.size() == 4 ? ks::LoadLe32(value.data, 0) : 0xDEAD;
  }
};

TEST_P(VideoStandardSwitchTest, SwitchesDecoderSizesAndOpenFilterRanges) {
  const SwitchCase& c = GetParam();
  Board& board = AddBoard();
  SetProfileValue(board, "VideoStandard", kNtscM);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  // A SoftwareEncoder of 0 selects the hardware encoder. The cases only expect the frame-rate code
  // to change in that configuration.
  context.Board.SoftwareEncoder = c.hardware_encoder ? 0 : 1;
  ASSERT_TRUE(context.VideoStandard.SetVideoStandard(c.from));
  context.EncoderSettings.FrameSizeIndex = c.frame_size_index;
  context.EncoderSettings.FrameRateCode = 99;
  const FrameSize start = EncoderSettings::FrameSizeFromIndex(c.frame_size_index);
  // Starting the decoder at the size of the preset index keeps the decoder and the encoder
  // consistent before the switch.
  ASSERT_EQ(context.Analog.VideoDecoder->SetOutputSize(start.width, start.height), STATUS_SUCCESS);

  // A filter opened before the switch is the one whose ranges must change.
  const std::vector<ks::DeviceInterfaceInfo> interfaces =
      client_.EnumerateInterfaces(ks::KSCATEGORY_VIDEO);
  // The board must expose exactly one video-category interface, the one the filter is opened on.
  ASSERT_EQ(interfaces.size(), 1u);
  std::unique_ptr<ks::FilterHandle> filter;
  ASSERT_EQ(client_.OpenFilter(interfaces[0].symbolic_link, &filter), STATUS_SUCCESS);

  EXPECT_TRUE(context.VideoStandard.SetVideoStandard(c.to));

  const VideoDecoder& decoder = *context.Analog.VideoDecoder;
  EXPECT_EQ(decoder.Standard(), c.to);
  EXPECT_EQ(decoder.FormatType(), c.format_type);
  EXPECT_EQ(context.Analog.DifDemodulator->Standard(), c.to);
  EXPECT_EQ(StoredStandard(board), c.to);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  context.Analog.VideoDecoder->GetOutputSize(width, height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_EQ(context.EncoderSettings.FrameSizeIndex, c.new_frame_size_index);
  EXPECT_EQ(context.EncoderSettings.FrameRateCode, c.frame_rate_code);

  std::vector<ks::PinInfo> pins;
  ASSERT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
  // The pins are read before the close, so the ranges seen are the ones the switch left on the
  // filter that was already open.
  filter->Close();
  const ks::DataRange first = c.pal_ranges ? kVideoPalUyvyRange : kVideoNtscUyvyRange;
  ASSERT_GT(pins.size(), 2u);
  // Compares the first data range of pin 2 byte for byte with the expected range.
  EXPECT_EQ(pins[2].data_ranges[0], std::vector<std::uint8_t>(first.begin(), first.end()));
}

INSTANTIATE_TEST_SUITE_P(Standards, VideoStandardSwitchTest, ::testing::ValuesIn(kSwitchCases),
                         CaseName());

TEST(EncoderFrameSizeTest, TableRoundTripsAndUnknownSizesFail) {
  const FrameSize sizes[] = {{720, 480}, {640, 480}, {480, 480}, {352, 480}, {720, 576},
                             {640, 576}, {480, 576}, {352, 576}, {352, 240}, {352, 288}};
  for (std::uint32_t index = 0; index < std::size(sizes); ++index) {
    EXPECT_EQ(EncoderSettings::FrameSizeFromIndex(index), sizes[index]) << index;
    EXPECT_EQ(EncoderSettings::IndexFromFrameSize(sizes[index].width, sizes[index].height), index);
  }
  // Index 10 is past the table and returns the same size as index 0. A size absent from the table,
  // such as 640x240, has no index.
  EXPECT_EQ(EncoderSettings::FrameSizeFromIndex(10), (FrameSize{720, 480}));
  EXPECT_FALSE(EncoderSettings::IndexFromFrameSize(640, 240).has_value());
}

}  // namespace
}  // namespace tvb::testing
