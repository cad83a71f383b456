// The analog fields the bridge sends: timing codes and line counts per field, the picture in
// the active lines, the line-21 caption waveform and caption packets, embedded audio, and a
// picture without a locked signal. Fields are built directly and read with the tests' own
// BT.656 reader.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "sim/analog_signal_generator.h"
#include "sim/test_pattern_source.h"
#include "sim/virtual_bridge.h"
#include "tests/sim/analog_fixture.h"
#include "tests/sim/bt656_reader.h"

namespace tvb::sim::testing {
namespace {

using Stream = AnalogSignalGenerator::Stream;

struct CodeCount {
  std::size_t count;
  std::size_t bytes;  // after each start code; 0 for end codes
};

struct FieldCase {
  const char* name;
  AnalogStandard standard;
  Stream stream;
  unsigned parity;
  std::map<std::uint8_t, CodeCount> codes;
};

class FieldCodesTest : public AnalogFixture, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldCodesTest, CodesAndLineCountsPerField) {
  const FieldCase& c = GetParam();
  Tune(c.standard);
  // 1000 + parity is even for the first field and odd for the second; the tests take a field's
  // parity from the low bit of its number.
  const std::vector<CodedRegion> regions = ReadBt656(Field(c.stream, 1000 + c.parity));
  std::map<std::uint8_t, CodeCount> seen;
  for (const CodedRegion& region : regions) {
    CodeCount& entry = seen[region.xy];
    // map operator[] value-initialises a new entry to zero, so the first region of a code records
    // its size and every later region is checked against it. For the NTSC first field, each of the
    // 240 0x80 regions must carry 1440 bytes: 720 pixels of two bytes.
    if (entry.count++ == 0) entry.bytes = region.bytes.size();
    EXPECT_EQ(region.bytes.size(), entry.bytes) << "code 0x" << std::hex << int{region.xy};
  }
  // Equal sizes rule out any code the case does not list. A listed code that never appeared is
  // caught below, where operator[] inserts it with a count of 0.
  EXPECT_EQ(seen.size(), c.codes.size());
  for (const auto& [xy, expected] : c.codes) {
    EXPECT_EQ(seen[xy].count, expected.count) << "code 0x" << std::hex << int{xy};
    EXPECT_EQ(seen[xy].bytes, expected.bytes) << "code 0x" << std::hex << int{xy};
  }
}

// Codes with their protection bits: first field 0x80/0x9D picture, 0xAB/0xB6 blanking; second
// field 0xC7/0xDA and 0xEC/0xF1; VBI codes with the top bit clear: 0x2B/0x36, 0x6C/0x71.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCodesTest,
    ::testing::Values(
        FieldCase{"NtscVideoFirst",
                  AnalogStandard::kNtscM,
                  Stream::kVideo,
                  0,
                  {{0x80, {240, 1440}}, {0x9D, {240, 0}}, {0xAB, {23, 0}}, {0xB6, {23, 0}}}},
        FieldCase{"NtscVideoSecond",
                  AnalogStandard::kNtscM,
                  Stream::kVideo,
                  1,
                  {{0xC7, {240, 1440}}, {0xDA, {240, 0}}, {0xEC, {22, 0}}, {0xF1, {22, 0}}}},
        FieldCase{"PalVideoFirst",
                  AnalogStandard::kPalBg,
                  Stream::kVideo,
                  0,
                  {{0x80, {288, 1440}}, {0x9D, {288, 0}}, {0xAB, {25, 0}}, {0xB6, {25, 0}}}},
        FieldCase{"PalVideoSecond",
                  AnalogStandard::kPalBg,
                  Stream::kVideo,
                  1,
                  {{0xC7, {288, 1440}}, {0xDA, {288, 0}}, {0xEC, {24, 0}}, {0xF1, {24, 0}}}},
        FieldCase{"NtscVbiFirst",
                  AnalogStandard::kNtscM,
                  Stream::kVbi,
                  0,
                  {{0x2B, {12, 1440}}, {0x36, {12, 0}}}},
        FieldCase{"NtscVbiSecond",
                  AnalogStandard::kNtscM,
                  Stream::kVbi,
                  1,
                  {{0x6C, {12, 1440}}, {0x71, {12, 0}}}},
        FieldCase{"PalVbiFirst",
                  AnalogStandard::kPalI,
                  Stream::kVbi,
                  0,
                  {{0x2B, {18, 1440}}, {0x36, {18, 0}}}},
        FieldCase{"PalVbiSecond",
                  AnalogStandard::kPalI,
                  Stream::kVbi,
                  1,
                  {{0x6C, {18, 1440}}, {0x71, {18, 0}}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct AncillaryCase {
  const char* name;
  AnalogStandard standard;
  std::size_t caption_packets;  // per field
  std::uint8_t caption_code;    // the end code of the caption's line (first field)
};

class AncillaryFieldTest : public AnalogFixture,
                           public ::testing::WithParamInterface<AncillaryCase> {};

TEST_P(AncillaryFieldTest, PacketsFollowEndCodesWithAudioForTheFieldsTime) {
  const AncillaryCase& c = GetParam();
  Tune(c.standard);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  // Four fields starting at an even number cover two fields of each parity.
  for (std::uint64_t field = 2000; field < 2004; ++field) {
    std::size_t audio = 0;
    std::size_t captions = 0;
    for (const CodedRegion& region : ReadBt656(Field(Stream::kAncillary, field))) {
      ASSERT_TRUE(region.IsEnd()) << "only end codes lead ancillary data";
      EXPECT_EQ(region.Field(), field & 1);
      EXPECT_EQ(region.fill, 4u);
      for (const AncillaryPacket& packet : region.packets) {
        if (packet.did == 0xBF) {
          EXPECT_EQ(packet.sdid, 0x03);
          EXPECT_EQ(packet.user.size(), 16u);
          ++audio;
        } else {
          EXPECT_EQ(packet.did, 0x91);
          EXPECT_EQ(packet.sdid & 0x0F, 6);
          // The caption follows the end code of its line. That is 0x36 in the first field, and in
          // the second 0x36 + 0x3B = 0x71, the second field's VBI end code in the table above.
          EXPECT_EQ(region.xy, field % 2 == 0 ? c.caption_code : c.caption_code + 0x3B);
          ++captions;
        }
      }
    }
    // 48 kHz in packets of 4 samples: 200.2 per 525-line field, 240 per 625-line field.
    EXPECT_EQ(audio, AnalogSignalGenerator::AudioPacketsBy(clock.FieldStart(field + 1)) -
                         AnalogSignalGenerator::AudioPacketsBy(clock.FieldStart(field)));
    // AudioPacketsBy counts the packets due by a time, so the difference is the field's share. At
    // 200.2 per NTSC field, a field gets 200 or 201, hence a lower bound here.
    EXPECT_GE(audio, c.standard == AnalogStandard::kNtscM ? 200u : 240u);
    EXPECT_EQ(captions, c.caption_packets);
  }
}

// PAL fields carry no caption packets, so caption_code is never compared for that case.
INSTANTIATE_TEST_SUITE_P(Standards, AncillaryFieldTest,
                         ::testing::Values(AncillaryCase{"Ntsc", AnalogStandard::kNtscM, 1, 0x36},
                                           AncillaryCase{"Pal", AnalogStandard::kPalBg, 0, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

struct PictureCase {
  const char* name;
  AnalogStandard standard;
  std::uint32_t width;
  std::uint32_t height;
};

class PictureTest : public AnalogFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, ActiveLinesOfBothFieldsWeaveIntoTheTestPattern) {
  const PictureCase& c = GetParam();
  Tune(c.standard);
  SetOutputSize(c.width, c.height);
  constexpr std::uint64_t kFrame = 77;
  const std::vector<std::uint8_t> frame = WovenFrame(kFrame);
  // Weave grows the frame only as far as the last line it writes. The size therefore checks both
  // the scaled width and that every line arrived: 360 x 240 gives 720 x 240 = 172800 bytes.
  ASSERT_EQ(frame.size(), std::size_t{c.width} * 2 * c.height);

  std::vector<std::uint8_t> expected(frame.size());
  TestPatternSource().Render(kFrame, c.width, c.height, expected);
  EXPECT_EQ(frame, expected);
  // The bars themselves, mid-height: the colour of each bar at its centre.
  const std::size_t row = std::size_t{c.width} * 2 * (c.height / 2);
  for (std::uint32_t bar = 0; bar < 8; ++bar) {
    // Bar centres lie at (bar + 0.5) x width / 8, rounded down to an even pixel so that 2 x x
    // starts a U Y V Y group. For width 176, bar 0 gives 11, then 10, and bytes 20, 21 and 22 are
    // U, Y and V.
    const std::uint32_t x = (2 * bar + 1) * c.width / 16 & ~1u;
    const TestPatternSource::Colour colour = TestPatternSource::BarColour(bar);
    EXPECT_EQ(frame[row + 2 * x], colour.u) << "bar " << bar;
    EXPECT_EQ(frame[row + 2 * x + 1], colour.y) << "bar " << bar;
    EXPECT_EQ(frame[row + 2 * x + 2], colour.v) << "bar " << bar;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureTest,
    ::testing::Values(PictureCase{"Ntsc720x480", AnalogStandard::kNtscM, 720, 480},
                      PictureCase{"Pal720x576", AnalogStandard::kPalBg, 720, 576},
                      PictureCase{"Ntsc360x240", AnalogStandard::kNtscM, 360, 240},
                      PictureCase{"Pal176x144", AnalogStandard::kPalDk, 176, 144}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AnalogFixture, TheMovingBlockAndTheCounterChangeFromFrameToFrame) {
  Tune(AnalogStandard::kNtscM);
  const std::vector<std::uint8_t> first = WovenFrame(10);
  const std::vector<std::uint8_t> second = WovenFrame(11);
  // SetOutputSize is not called here, so lines are read at 720 pixels of two bytes.
  const std::size_t stride = 1440;
  // The bottom band: the block moved by its step.
  auto block_left = [&](const std::vector<std::uint8_t>& frame) {
    const std::uint8_t* line = frame.data() + stride * 470;
    for (std::size_t x = 0; x < 720; ++x) {
      if (line[2 * x + 1] == 235) return x;
    }
    return std::size_t{720};
  };
  EXPECT_EQ(block_left(second) - block_left(first), TestPatternSource::kBlockStep);
  // The top left: the frame number's digits differ.
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + stride * 40, second.begin()));
}

// The tests' own line-21 decoder: finds the run-in by its first rising crossing of the
// half-amplitude level, checks its seven cycles and the start bits 0 0 1, and samples the
// sixteen data bits at their centres (32 times the 525-line rate of 15734.27 Hz, at 27 MHz).
std::optional<std::array<std::uint8_t, 2>> DecodeLine21(std::span<const std::uint8_t> line) {
  // This gives about 53.6 samples per bit: 27e6 / (32 x 15734.27) = 27e6 / 503496.5.
  const double samples_per_bit = 27e6 / (32 * 15734.265734);
  // The slice level is (16 + 126) / 2 = 71, and samples at or above it read as 1.
  constexpr int kSlice = (16 + 126) / 2;
  std::size_t first = 0;
  while (first < line.size() && line[first] < kSlice) ++first;
  if (first == line.size()) return std::nullopt;
  // The first rising crossing is taken to lie a quarter bit into bit 0, so bit 0 begins that far
  // earlier. Bit i is then sampled at start + (i + 0.5) x samples_per_bit.
  const double start = static_cast<double>(first) - samples_per_bit / 4;
  int cycles = 0;
  // Rising crossings are counted over seven bit periods. The sample at first counts as one because
  // every sample before it is below the slice.
  for (std::size_t i = first; i < static_cast<std::size_t>(start + 7 * samples_per_bit); ++i) {
    if (line[i] >= kSlice && (i == first || line[i - 1] < kSlice)) ++cycles;
  }
  if (cycles != 7) return std::nullopt;
  auto bit = [&](int index) {
    const auto at = static_cast<std::size_t>(std::lround(start + (index + 0.5) * samples_per_bit));
    // A sample past the end of the line reads as 0.
    return at < line.size() && line[at] >= kSlice;
  };
  // Bits 7, 8 and 9 must read 0, 0, 1; bit 9 is sampled near start + 509.4.
  if (bit(7) || bit(8) || !bit(9)) return std::nullopt;
  std::array<std::uint8_t, 2> bytes{};
  // Data bits 10 to 25 fill the bytes least significant bit first: bit 10 becomes bit 0 of the
  // first byte, and bit 25 becomes bit 7 of the second.
  for (int i = 0; i < 16; ++i) {
    if (bit(10 + i))
      bytes[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1 << (i % 8));
  }
  return bytes;
}

// The camera of the baseband inputs starts a pop-on caption at frame 0 of virtual time:
// RCL and ENM twice each, then the preamble of row 14 (indent 8) twice and "KESTREL CAMERA";
// the second field carries nulls.
TEST_F(AnalogFixture, Line21WaveformAndCaptionPacketsCarryTheSameOddParityBytes) {
  Tune(AnalogStandard::kNtscM);
  using Pair = std::array<std::uint8_t, 2>;
  // These are the pairs of the even fields 0, 2, ... 14, one per frame. Odd fields are checked
  // against the null pair.
  const Pair first_fields[] = {{0x94, 0x20}, {0x94, 0x20}, {0x94, 0xAE}, {0x94, 0xAE},
                               {0x94, 0x54}, {0x94, 0x54}, {0xCB, 0x45}, {0xD3, 0x54}};
  for (std::uint64_t field = 0; field < 2 * std::size(first_fields); ++field) {
    SCOPED_TRACE(field);
    const std::vector<CodedRegion> vbi = ReadBt656(Field(Stream::kVbi, field));
    // There are twelve VBI lines, each a start-code region followed by an end-code region.
    ASSERT_EQ(vbi.size(), 24u);
    // Lines 10-20 blank; line 21 (the twelfth VBI line) carries the waveform.
    for (std::size_t line = 0; line < 11; ++line) {
      // Even indices are the start-code regions, whose bytes are the line's samples.
      EXPECT_EQ(vbi[2 * line].bytes, std::vector<std::uint8_t>(1440, 16));
    }
    // Index 22 is the start-code region of the twelfth line.
    const auto decoded = DecodeLine21(vbi[22].bytes);
    ASSERT_TRUE(decoded.has_value());

    std::optional<std::array<std::uint8_t, 2>> packet_bytes;
    for (const CodedRegion& region : ReadBt656(Field(Stream::kAncillary, field))) {
      for (const AncillaryPacket& packet : region.packets) {
        // The pair sits in user words 2 and 3. If a field held several 0x91 packets, the last one
        // would win.
        if (packet.did == 0x91) packet_bytes = std::array{packet.user[2], packet.user[3]};
      }
    }
    ASSERT_TRUE(packet_bytes.has_value());
    EXPECT_EQ(*decoded, *packet_bytes);
    EXPECT_EQ(*decoded, field % 2 == 0 ? first_fields[field / 2] : (Pair{0x80, 0x80}));
    // CaptionBytes must return the same pair, so the waveform, the packets and the generator
    // agree.
    EXPECT_EQ(*decoded, AnalogSignalGenerator::CaptionBytes(nullptr, field));
  }
}

TEST_F(AnalogFixture, EmbeddedAudioIsTheToneMostSignificantByteFirst) {
  Tune(AnalogStandard::kNtscM);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  // An odd first field means fields 5001 to 5004 span parts of frames 2500, 2501 and 2502, with
  // both parities.
  constexpr std::uint64_t kFirstField = 5001;
  std::vector<std::int16_t> left;
  std::vector<std::int16_t> right;
  for (std::uint64_t field = kFirstField; field < kFirstField + 4; ++field) {
    for (const CodedRegion& region : ReadBt656(Field(Stream::kAncillary, field))) {
      for (const AncillaryPacket& packet : region.packets) {
        if (packet.did != 0xBF) continue;
        // The second argument picks the channel: 0 for the 1000 Hz left tone, 1 for the 1500 Hz
        // right tone checked below.
        for (const std::int16_t s : AudioSamples(packet, 0)) left.push_back(s);
        for (const std::int16_t s : AudioSamples(packet, 1)) right.push_back(s);
      }
    }
  }
  // There are four samples per packet, so 4 x the packets due by a field's start is the index of
  // its first sample. The collected samples must be exactly those due over the four fields.
  const std::uint64_t first =
      4 * AnalogSignalGenerator::AudioPacketsBy(clock.FieldStart(kFirstField));
  const std::uint64_t end =
      4 * AnalogSignalGenerator::AudioPacketsBy(clock.FieldStart(kFirstField + 4));
  ASSERT_EQ(left.size(), end - first);
  ASSERT_EQ(right.size(), end - first);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Sample n must be 8192 x sin(2 pi x f x n / 48000) within 1.
    const double t = static_cast<double>(first + i) / 48000;
    EXPECT_NEAR(left[i], 8192 * std::sin(2 * std::numbers::pi * 1000 * t), 1.0) << i;
    EXPECT_NEAR(right[i], 8192 * std::sin(2 * std::numbers::pi * 1500 * t), 1.0) << i;
  }
}

struct UnlockedCase {
  const char* name;
  std::optional<AnalogStandard> signal;
  std::uint32_t forced_format;  // 0: the decoder follows the signal
};

class UnlockedTest : public AnalogFixture, public ::testing::WithParamInterface<UnlockedCase> {};

TEST_P(UnlockedTest, WithoutALockedSignalThePictureIsBlackAndCarriesNoCaptions) {
  const UnlockedCase& c = GetParam();
  if (c.signal) Tune(*c.signal);
  // A mode of 0 leaves the decoder following the signal. The second case writes 1 with a PAL-BG
  // signal on the tuner.
  bridge_.blocks().av_core().Poke(VideoDecoderModel::kMode, c.forced_format);
  std::size_t picture_lines = 0;
  for (const CodedRegion& region : ReadBt656(Field(Stream::kVideo, 0))) {
    // This keeps only picture start codes: 0x80 and 0xC7 masked with 0xB0 give 0x80, while 0x9D,
    // 0xAB, 0xDA, 0xEC and 0xF1 give 0x90, 0xA0 or 0xB0.
    if ((region.xy & 0xB0) != 0x80) continue;
    ++picture_lines;
    for (std::size_t i = 0; i < region.bytes.size(); i += 2) {
      // Even bytes are chroma at 128 and odd bytes are luma at 16.
      ASSERT_EQ(region.bytes[i], 128);
      ASSERT_EQ(region.bytes[i + 1], 16);
    }
  }
  // Without this check, the loop above would pass on a field with no picture lines.
  EXPECT_GT(picture_lines, 0u);
  for (const CodedRegion& region : ReadBt656(Field(Stream::kVbi, 0))) {
    if (!region.IsEnd()) {
      EXPECT_EQ(region.bytes, std::vector<std::uint8_t>(1440, 16));
    }
  }
  for (const CodedRegion& region : ReadBt656(Field(Stream::kAncillary, 0))) {
    // Only packets with DID 0xBF, which the other tests read as audio, may remain.
    for (const AncillaryPacket& packet : region.packets) EXPECT_EQ(packet.did, 0xBF);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, UnlockedTest,
                         ::testing::Values(UnlockedCase{"NoSignal", std::nullopt, 0},
                                           UnlockedCase{"PalSignalForcedNtsc",
                                                        AnalogStandard::kPalBg, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvb::sim::testing
