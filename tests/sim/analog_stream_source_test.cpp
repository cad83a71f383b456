// Real-time delivery of the analog streams and the PCM tone: nothing before a field's time,
// the frame rate in virtual time, the enable gate, short and empty packets, lost fields when
// the host falls behind.
#include "sim/analog_stream_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/pcm_audio_source.h"
#include "sim/test_pattern_source.h"
#include "tests/sim/analog_fixture.h"

namespace tvb::sim::testing {
namespace {

using Stream = AnalogSignalGenerator::Stream;
constexpr std::int64_t kMicroframe = 1250;
constexpr std::size_t kRoom = 3072;

class AnalogStreamTest : public AnalogFixture {
 protected:
  AnalogStreamSource MakeSource(Stream stream, std::optional<std::uint32_t> seed = std::nullopt) {
    return AnalogStreamSource(
        signal(), stream, [this] { return open_; }, seed);
  }

  // Calls Produce once per microframe in (from, to]; returns the bytes, and the packet sizes
  // in `sizes` when given.
  static std::vector<std::uint8_t> Run(StreamSource& source, std::int64_t from, std::int64_t to,
                                       std::vector<std::size_t>* sizes = nullptr) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> packet(kRoom);
    for (std::int64_t t = from + kMicroframe; t <= to; t += kMicroframe) {
      const std::size_t n = source.Produce(t, packet);
      bytes.insert(bytes.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n));
      if (sizes != nullptr) sizes->push_back(n);
    }
    return bytes;
  }

  bool open_ = true;
};

TEST_F(AnalogStreamTest, AStreamBeginsWithTheNextFieldAndSendsItAsItsTimeComes) {
  Tune(AnalogStandard::kNtscM);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  AnalogStreamSource source = MakeSource(Stream::kVideo);
  std::vector<std::uint8_t> packet(kRoom);
  // Mid-field 100: nothing until field 101 begins.
  EXPECT_EQ(source.Produce(clock.FieldStart(100) + 5000, packet), 0u);
  EXPECT_EQ(source.Produce(clock.FieldStart(101), packet), 0u);
  // Half-way through field 101, half of it has been sent.
  const std::int64_t half =
      clock.FieldStart(101) + (clock.FieldStart(102) - clock.FieldStart(101)) / 2;
  const std::vector<std::uint8_t> sent = Run(source, clock.FieldStart(101), half);
  const std::size_t field_bytes = Field(Stream::kVideo, 101).size();
  EXPECT_NEAR(static_cast<double>(sent.size()), static_cast<double>(field_bytes) / 2, 3072.0);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent.begin(), sent.begin() + 4),
            (std::vector<std::uint8_t>{0xFF, 0x00, 0x00, 0xEC}));  // second field, first line
}

// Every stream-mode switch clears the decoder's run bit and nothing sets it again before
// the capture from the new input starts: the picture must not depend on it.
TEST_F(AnalogStreamTest, TheDecoderRunBitDoesNotGateThePicture) {
  Tune(AnalogStandard::kNtscM);
  bridge_.blocks().av_core().Poke(VideoDecoderModel::kControl, 0);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  AnalogStreamSource source = MakeSource(Stream::kVideo);
  std::vector<std::uint8_t> sent =
      Run(source, clock.FieldStart(100), clock.FieldStart(102) + kMicroframe);
  const std::vector<std::uint8_t> field = Field(Stream::kVideo, 101);
  ASSERT_GE(sent.size(), field.size());
  sent.resize(field.size());
  EXPECT_EQ(sent, field);
}

struct RateCase {
  const char* name;
  AnalogStandard standard;
  std::size_t fields;  // started in the first second
};

class FrameRateTest : public AnalogStreamTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTest, FieldsFollowVirtualTimeAndShowTheirFrame) {
  const RateCase& c = GetParam();
  Tune(c.standard);
  SetOutputSize(48, 72);  // small, so that a second of fields is quick
  AnalogStreamSource source = MakeSource(Stream::kVideo);
  const std::vector<CodedRegion> regions = ReadBt656(Run(source, 0, 10'000'000 + 4 * kMicroframe));
  // Field 1 is the first (it begins after the start at 0); parity alternates.
  std::size_t from = 0;
  std::vector<std::vector<CodedRegion>> fields;
  while (from < regions.size()) fields.push_back(NextField(regions, from));
  ASSERT_EQ(fields.size(), c.fields);
  EXPECT_EQ(fields.front().front().Field(), 1u);
  // Whole frames (fields 2 and 3, 4 and 5, ...) show frame k = field / 2 of the pattern.
  for (std::size_t k = 1; 2 * k < fields.size() - 1; ++k) {
    std::vector<CodedRegion> frame = fields[2 * k - 1];
    frame.insert(frame.end(), fields[2 * k].begin(), fields[2 * k].end());
    std::vector<std::uint8_t> woven;
    Weave(frame, 48, woven);
    std::vector<std::uint8_t> expected(48 * 2 * 72);
    TestPatternSource().Render(k, 48, 72, expected);
    EXPECT_EQ(woven, expected) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Standards, FrameRateTest,
                         ::testing::Values(RateCase{"Ntsc2997", AnalogStandard::kNtscM, 59},
                                           RateCase{"Pal25", AnalogStandard::kPalBg, 50}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AnalogStreamTest, TheGateStopsTheStreamAndItRestartsOnAFieldBoundary) {
  Tune(AnalogStandard::kPalBg);
  SetOutputSize(48, 72);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  AnalogStreamSource source = MakeSource(Stream::kVideo);
  open_ = false;
  EXPECT_TRUE(Run(source, 0, clock.FieldStart(4)).empty());
  open_ = true;
  EXPECT_FALSE(Run(source, clock.FieldStart(4), clock.FieldStart(6)).empty());
  open_ = false;
  EXPECT_TRUE(Run(source, clock.FieldStart(6), clock.FieldStart(8) + 20000).empty());
  open_ = true;
  // Reopened within field 8: the stream starts over with field 9's first line.
  const std::vector<std::uint8_t> again =
      Run(source, clock.FieldStart(8) + 20000, clock.FieldStart(10));
  ASSERT_GE(again.size(), 4u);
  EXPECT_EQ(again[3], 0xEC);
  EXPECT_EQ(again.size(), Field(Stream::kVideo, 9).size());
}

TEST_F(AnalogStreamTest, ShapedPacketsAreSometimesShortOrEmptyAndLoseNothing) {
  Tune(AnalogStandard::kNtscM);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  AnalogStreamSource plain = MakeSource(Stream::kVideo);
  AnalogStreamSource shaped = MakeSource(Stream::kVideo, 0x82);
  AnalogStreamSource twin = MakeSource(Stream::kVideo, 0x82);
  const std::int64_t end = clock.FieldStart(5);
  std::vector<std::size_t> plain_sizes;
  std::vector<std::size_t> shaped_sizes;
  std::vector<std::size_t> twin_sizes;
  const std::vector<std::uint8_t> all = Run(plain, 0, end, &plain_sizes);
  const std::vector<std::uint8_t> some = Run(shaped, 0, end, &shaped_sizes);
  Run(twin, 0, end, &twin_sizes);
  EXPECT_EQ(shaped_sizes, twin_sizes) << "the same seed, the same packets";
  const std::size_t first = clock.FieldStart(1) / kMicroframe + 1;  // data flows from here
  std::size_t empty = 0;
  std::size_t short_ones = 0;
  for (std::size_t i = first; i < shaped_sizes.size(); ++i) {
    if (shaped_sizes[i] == 0) ++empty;
    if (shaped_sizes[i] > 0 && shaped_sizes[i] + 64 < plain_sizes[i]) ++short_ones;
  }
  EXPECT_GT(empty, 0u);
  EXPECT_GT(short_ones, 0u);
  // What the shaped stream sent is the plain stream's beginning: delayed, never lost.
  ASSERT_LE(some.size(), all.size());
  EXPECT_GT(some.size(), all.size() * 9 / 10);
  EXPECT_TRUE(std::equal(some.begin(), some.end(), all.begin()));
}

TEST_F(AnalogStreamTest, AHostMoreThanAFieldBehindLosesTheFieldsInBetween) {
  Tune(AnalogStandard::kNtscM);
  const AnalogSignalGenerator::FieldClock clock = signal().Clock();
  AnalogStreamSource source = MakeSource(Stream::kAncillary);
  std::vector<std::uint8_t> buffer(1 << 20);
  ASSERT_EQ(source.Produce(clock.FieldStart(10) - 1, buffer), 0u);
  ASSERT_GT(source.Produce(clock.FieldStart(10) + 1000, buffer), 0u);
  // The next look is in field 20: the rest of field 10 is still in the FIFO, then field 20.
  const std::size_t n = source.Produce(clock.FieldStart(21) - 1, buffer);
  std::vector<std::array<std::uint8_t, 2>> captions;
  for (const CodedRegion& region : ReadBt656(std::span(buffer).first(n))) {
    for (const AncillaryPacket& packet : region.packets) {
      if (packet.did == 0x91) captions.push_back({packet.user[2], packet.user[3]});
    }
  }
  // Frames 5 and 10 of the camera's captions: a preamble and a pair of text, no nulls.
  EXPECT_EQ(captions, (std::vector{AnalogSignalGenerator::CaptionBytes(nullptr, 10),
                                   AnalogSignalGenerator::CaptionBytes(nullptr, 20)}));
  EXPECT_NE(captions[0], captions[1]);
}

TEST_F(AnalogStreamTest, PcmAudioIsTheToneLittleEndianOnceItsTimeHasCome) {
  ToneGenerator tone;
  PcmAudioSource source(tone, [this] { return open_; });
  std::vector<std::uint8_t> packet(256);
  const std::int64_t start = 12'345'678;
  EXPECT_EQ(source.Produce(start, packet), 0u);  // flows from the sample due now
  std::vector<std::uint8_t> bytes;
  for (std::int64_t t = start + kMicroframe; t <= start + 80 * kMicroframe; t += kMicroframe) {
    const std::size_t n = source.Produce(t, packet);
    bytes.insert(bytes.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const std::uint64_t first = PcmAudioSource::SampleAt(start);
  ASSERT_EQ(bytes.size(), 4 * (PcmAudioSource::SampleAt(start + 80 * kMicroframe) - first));
  for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
    const double t = static_cast<double>(first + i) / 48000;
    const auto left = static_cast<std::int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8);
    const auto right = static_cast<std::int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8);
    EXPECT_NEAR(left, 8192 * std::sin(2 * std::numbers::pi * 1000 * t), 1.0) << i;
    EXPECT_NEAR(right, 8192 * std::sin(2 * std::numbers::pi * 1500 * t), 1.0) << i;
  }
  open_ = false;
  EXPECT_EQ(source.Produce(start + 100 * kMicroframe, packet), 0u);
}

}  // namespace
}  // namespace tvb::sim::testing
