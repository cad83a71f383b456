// The capture filters: data ranges decoded field by field, the variant each board gets, and
// the ranges and mediums a newly opened filter instance shows.
#include "streaming/capture_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ks/filter_handle.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_data_ranges.h"
#include "streaming/capture_pin_descriptors.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// Reads the little-endian 32-bit value that starts at byte `offset` of the range.
std::uint32_t U32(ks::DataRange range, std::size_t offset) {
  return ks::LoadLe32(range, offset);
}
// Joins two 32-bit reads, the low word at `offset` and the high word at `offset + 4`, so a 64-bit
// field is read in the same little-endian layout.
std::uint64_t U64(ks::DataRange range, std::size_t offset) {
  return U32(range, offset) | static_cast<std::uint64_t>(U32(range, offset + 4)) << 32;
}
// Copies the 16 raw bytes at `offset`, so the comparison is on the GUID's byte layout as stored in
// the range.
ks::Guid GuidAt(ks::DataRange range, std::size_t offset) {
  ks::Guid guid;
  for (std::size_t i = 0; i < 16; ++i) guid.bytes[i] = range[offset + i];
  return guid;
}

// Expected values for one video range: `bits` per pixel, the full `width` x `height`, `image`
// bytes per frame, the frame interval, the standards mask, the smallest crop size and the smallest
// and largest data rates.
struct VideoCase {
  const char* name;
  ks::DataRange range;
  ks::Guid subtype;
  std::uint32_t bits, width, height, image, interval, standards, min_cx, min_cy, min_rate, max_rate;
};

// The sizes follow from each other: NTSC UYVY image = 720 x 480 x 16 / 8 = 691200, max_rate =
// 691200 x 30 = 20736000, and min_rate = 80 x 60 x 2 x 30 = 288000. PAL uses 25 frames, so
// max_rate is 829440 x 25, again 20736000.
const VideoCase kVideoCases[] = {
    {"NtscUyvy", kVideoNtscUyvyRange, KSDATAFORMAT_SUBTYPE_UYVY, 16, 720, 480, 691200, 333667,
     0x203, 80, 60, 288000, 20736000},
    {"NtscY8", kVideoNtscY8Range, KSDATAFORMAT_SUBTYPE_Y8, 8, 720, 480, 345600, 333667, 0x203, 80,
     60, 144000, 10368000},
    {"PalUyvy", kVideoPalUyvyRange, KSDATAFORMAT_SUBTYPE_UYVY, 16, 720, 576, 829440, 400000,
     0x1FF5F0, 88, 72, 316800, 20736000},
    {"PalY8", kVideoPalY8Range, KSDATAFORMAT_SUBTYPE_Y8, 8, 720, 576, 414720, 400000, 0x1FF5F0, 88,
     72, 158400, 10368000},
};

class VideoRangeTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoRangeTest, DecodesToTheRangeFields) {
  const VideoCase& c = GetParam();
  const ks::DataRange r = c.range;
  // Asserted first, so that a shorter range stops the test before any of the fixed offsets below
  // reads past its end.
  ASSERT_EQ(r.size(), 296u);
  // The first dword of a range holds the range's own byte size.
  EXPECT_EQ(U32(r, 0), 296u);
  EXPECT_EQ(U32(r, 8), c.image);  // SampleSize
  EXPECT_EQ(GuidAt(r, 16), ks::Guid("{73646976-0000-0010-8000-00AA00389B71}"));
  EXPECT_EQ(GuidAt(r, 32), c.subtype);
  EXPECT_EQ(GuidAt(r, 48), ks::Guid("{05589F80-C356-11CE-BF01-00AA0055595A}"));
  // bFixedSizeSamples, bTemporalCompression, StreamDescriptionFlags, MemoryAllocationFlags.
  EXPECT_EQ(U32(r, 64), 1u);
  EXPECT_EQ(U32(r, 68), 1u);
  EXPECT_EQ(U32(r, 72), 1u);
  EXPECT_EQ(U32(r, 76), 0u);
  // KS_VIDEO_STREAM_CONFIG_CAPS at 80.
  EXPECT_EQ(U32(r, 96), c.standards);
  EXPECT_EQ(U32(r, 100), c.width);  // InputSize
  EXPECT_EQ(U32(r, 104), c.height);
  EXPECT_EQ(U32(r, 108), c.min_cx);  // MinCroppingSize
  EXPECT_EQ(U32(r, 112), c.min_cy);
  EXPECT_EQ(U32(r, 124), 2u);  // CropGranularityX, Y
  EXPECT_EQ(U32(r, 128), 2u);
  EXPECT_EQ(U32(r, 140), c.min_cx);  // MinOutputSize
  EXPECT_EQ(U32(r, 144), c.min_cy);
  EXPECT_EQ(U32(r, 148), c.width);  // MaxOutputSize
  EXPECT_EQ(U32(r, 152), c.height);
  EXPECT_EQ(U32(r, 156), 4u);  // OutputGranularityX, Y
  EXPECT_EQ(U32(r, 160), 2u);
  EXPECT_EQ(U32(r, 172), 2u);  // ShrinkTapsX, Y
  EXPECT_EQ(U32(r, 176), 2u);
  // Min and max interval are equal, so each range offers exactly one frame rate.
  EXPECT_EQ(U64(r, 184), c.interval);  // Min/MaxFrameInterval
  EXPECT_EQ(U64(r, 192), c.interval);
  EXPECT_EQ(U32(r, 200), c.min_rate);
  EXPECT_EQ(U32(r, 204), c.max_rate);
  // KS_VIDEOINFOHEADER at 208: AvgTimePerFrame, then the bitmap header.
  EXPECT_EQ(U64(r, 248), c.interval);
  EXPECT_EQ(U32(r, 256), 40u);
  EXPECT_EQ(U32(r, 260), c.width);
  EXPECT_EQ(U32(r, 264), c.height);
  // For UYVY this is 1 | 16 << 16 = 0x00100001.
  EXPECT_EQ(U32(r, 268), 1u | c.bits << 16);  // biPlanes, biBitCount
  EXPECT_EQ(U32(r, 276), c.image);
}

INSTANTIATE_TEST_SUITE_P(Ranges, VideoRangeTest, ::testing::ValuesIn(kVideoCases), CaseName());

struct VbiCase {
  const char* name;
  ks::DataRange range;
  std::uint32_t start, end, standard, buffer, interval, lines;
};
// The buffer size is lines x 1440: 12 x 1440 = 17280 for NTSC and 18 x 1440 = 25920 for PAL.
const VbiCase kVbiCases[] = {
    {"Ntsc", kVbiNtscRange, 10, 21, 1, 17280, 333667, 12},
    {"Pal", kVbiPalRange, 6, 23, 0x10, 25920, 400000, 18},
};
class VbiRangeTest : public ::testing::TestWithParam<VbiCase> {};

TEST_P(VbiRangeTest, DecodesToTheRangeFields) {
  const VbiCase& c = GetParam();
  const ks::DataRange r = c.range;
  // As in the video test, the size check guards every offset read below.
  ASSERT_EQ(r.size(), 252u);
  EXPECT_EQ(U32(r, 8), c.buffer);
  EXPECT_EQ(GuidAt(r, 16), ks::Guid("{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}"));
  EXPECT_EQ(GuidAt(r, 32), ks::Guid("{CA20D9A0-3E3E-11D1-9BF9-00C04FBBDEBF}"));
  EXPECT_EQ(GuidAt(r, 48), ks::Guid("{F72A76E0-EB0A-11D0-ACE4-0000C0CC16BA}"));
  EXPECT_EQ(U32(r, 64), 1u);
  EXPECT_EQ(U32(r, 68), 1u);
  EXPECT_EQ(U32(r, 72), 0x10u);
  EXPECT_EQ(U32(r, 96), c.standard);
  EXPECT_EQ(U32(r, 100), 1440u);
  EXPECT_EQ(U32(r, 104), c.lines);
  EXPECT_EQ(U64(r, 184), c.interval);
  // The VBI block starts at byte 208, where the video ranges have their info header, and its
  // fields are read relative to it.
  const std::size_t h = 208;
  EXPECT_EQ(U32(r, h + 0), c.start);
  EXPECT_EQ(U32(r, h + 4), c.end);
  EXPECT_EQ(U32(r, h + 8), 27000000u);
  EXPECT_EQ(U32(r, h + 12), 255u);
  EXPECT_EQ(U32(r, h + 16), 900u);
  EXPECT_EQ(U32(r, h + 20), 820u);
  EXPECT_EQ(U32(r, h + 24), 5942u);
  EXPECT_EQ(U32(r, h + 28), c.standard);
  EXPECT_EQ(U32(r, h + 32), 1440u);
  EXPECT_EQ(U32(r, h + 36), 1440u);
  // The buffer size appears both in the range header at byte 8 and in this block, and both must
  // match.
  EXPECT_EQ(U32(r, h + 40), c.buffer);
}

INSTANTIATE_TEST_SUITE_P(Ranges, VbiRangeTest, ::testing::ValuesIn(kVbiCases), CaseName());

TEST(CaptureRangeTest, AudioAndCaptionRanges) {
  const ks::DataRange a = kAudioRange;
  // The audio and caption ranges are checked by size and a few fields only.
  ASSERT_EQ(a.size(), 84u);
  EXPECT_EQ(U32(a, 8), 4u);
  EXPECT_EQ(GuidAt(a, 32), ks::Guid("{00000001-0000-0010-8000-00AA00389B71}"));
  EXPECT_EQ(GuidAt(a, 48), ks::Guid("{05589F81-C356-11CE-BF01-00AA0055595A}"));
  EXPECT_EQ(U32(a, 64), 2u);
  EXPECT_EQ(U32(a, 68), 16u);
  EXPECT_EQ(U32(a, 72), 16u);
  EXPECT_EQ(U32(a, 76), 32000u);
  EXPECT_EQ(U32(a, 80), 96000u);
  const ks::DataRange c = kCaptionRange;
  ASSERT_EQ(c.size(), 64u);
  EXPECT_EQ(U32(c, 8), 2u);
  EXPECT_EQ(GuidAt(c, 48), ks::KSDATAFORMAT_SPECIFIER_NONE);
}

// Board inputs, the variant ChooseVariant must return for them, and the pin count of that
// variant's descriptor.
struct VariantCase {
  const char* name;
  std::uint8_t software_encoder, strap_speed;
  std::uint32_t front_end;
  CaptureFilter::Variant variant;
  std::size_t pins;
};
// With a software encoder, strap speed 0 gives kB, and speed 1 gives kC with front end 0 but kD
// with front end 4.
const VariantCase kVariantCases[] = {
    {"HardwareEncoder", 0, 1, 4, CaptureFilter::Variant::kA, 7},
    {"LowSpeed", 1, 0, 0, CaptureFilter::Variant::kB, 4},
    {"HighSpeed", 1, 1, 0, CaptureFilter::Variant::kC, 5},
    {"NoTunerPath", 1, 1, 4, CaptureFilter::Variant::kD, 3},
};
class VariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(VariantTest, ChosenByEncoderStrapSpeedAndFrontEnd) {
  DeviceContext context;
  context.Board.SoftwareEncoder = GetParam().software_encoder;
  context.Board.StrapSpeed = GetParam().strap_speed;
  context.Board.AnalogFrontEndType = GetParam().front_end;
  // ChooseVariant is static and is given only the board fields, so no device has to be started for
  // this test.
  const CaptureFilter::Variant variant = CaptureFilter::ChooseVariant(context.Board);
  EXPECT_EQ(variant, GetParam().variant);
  EXPECT_EQ(CaptureFilter::DescriptorOf(variant).pins.size(), GetParam().pins);
}

INSTANTIATE_TEST_SUITE_P(Boards, VariantTest, ::testing::ValuesIn(kVariantCases), CaseName());

class CaptureFilterTest : public DriverTest {
 protected:
  // Each filter is closed after its pins are read, so every call sees a newly opened instance with
  // the ranges current at that moment.
  std::vector<ks::PinInfo> OpenCapturePins() {
    std::vector<ks::PinInfo> pins;
    for (const ks::DeviceInterfaceInfo& info : client_.EnumerateInterfaces(ks::KSCATEGORY_VIDEO)) {
      std::unique_ptr<ks::FilterHandle> filter;
      EXPECT_EQ(client_.OpenFilter(info.symbolic_link, &filter), STATUS_SUCCESS);
      EXPECT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
      filter->Close();
    }
    return pins;
  }
};

TEST_F(CaptureFilterTest, AStandardChangeToPalListsPalFirstOnANewInstance) {
  Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  // This test relies on the started board having strap speed 1.
  ASSERT_EQ(context.Board.StrapSpeed, 1u);
  std::vector<ks::PinInfo> pins = OpenCapturePins();
  // More than four pins are needed because pin 2 is read as video and pin 4 as VBI.
  ASSERT_GT(pins.size(), 4u);
  EXPECT_EQ(pins[2].data_ranges[0],
            std::vector<std::uint8_t>(kVideoNtscUyvyRange.begin(), kVideoNtscUyvyRange.end()));

  // Changing the decoder's format does not by itself change what a filter shows.
  // ApplyStandardRangesToAll rewrites the ranges, and only filters opened afterwards list them.
  context.Analog.VideoDecoder->SetFormatType(VideoDecoder::kFormatPal);
  ASSERT_EQ(CaptureFilter::ApplyStandardRangesToAll(context.KsDevice, context.CaptureFilterFactory),
            STATUS_SUCCESS);
  pins = OpenCapturePins();
  // After the change the PAL range comes first and NTSC follows. Index 2 is not checked, and index
  // 3 is PAL Y8.
  ASSERT_EQ(pins[2].data_ranges.size(), 4u);
  EXPECT_EQ(pins[2].data_ranges[0],
            std::vector<std::uint8_t>(kVideoPalUyvyRange.begin(), kVideoPalUyvyRange.end()));
  EXPECT_EQ(pins[2].data_ranges[1],
            std::vector<std::uint8_t>(kVideoNtscUyvyRange.begin(), kVideoNtscUyvyRange.end()));
  EXPECT_EQ(pins[2].data_ranges[3],
            std::vector<std::uint8_t>(kVideoPalY8Range.begin(), kVideoPalY8Range.end()));
  // The VBI pin lists just the range for the current standard.
  ASSERT_EQ(pins[4].data_ranges.size(), 1u);
  EXPECT_EQ(pins[4].data_ranges[0],
            std::vector<std::uint8_t>(kVbiPalRange.begin(), kVbiPalRange.end()));
}

TEST_F(CaptureFilterTest, InputMediumsCarryTheDeviceInstanceNumber) {
  // Two boards are plugged so that the second gets instance number 2. This shows the medium id
  // follows the device and is not always 1.
  PlugStarted();
  Board& second = PlugStarted();
  const DeviceContext& context = Context(second);
  ASSERT_EQ(context.Board.DeviceInstanceNumber, 2u);
  for (const ks::DeviceInterfaceInfo& info : client_.EnumerateInterfaces(ks::KSCATEGORY_VIDEO)) {
    // Interfaces of the first board are skipped, and only the second board's filter is checked.
    if (info.device_instance != second.instance_id) continue;
    std::unique_ptr<ks::FilterHandle> filter;
    ASSERT_EQ(client_.OpenFilter(info.symbolic_link, &filter), STATUS_SUCCESS);
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
    filter->Close();
    ASSERT_EQ(pins[0].mediums.size(), 1u);
    // The medium's id is the device instance number, 2 here, and its flags are 0.
    EXPECT_EQ(pins[0].mediums[0], (ks::Medium{kCrossbarVideoOutMediumSet, 2, 0}));
    EXPECT_EQ(pins[1].mediums[0], (ks::Medium{kCrossbarAudioOutMediumSet, 2, 0}));
  }
}

}  // namespace
}  // namespace tvb::testing
