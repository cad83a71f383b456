// The video decoder follows a change of the incoming signal's standard while the video pin
// streams: the signal monitor's next check finds the new line count, the driver switches the
// decoder's format, and the decoder status and the pin's pictures show it within two seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/capture_guids.h"
#include "cli/capture_properties.h"
#include "cli/capture_stream.h"
#include "cli/crossbar_router.h"
#include "cli/filter_survey.h"
#include "cli/session.h"
#include "cli/video_offer.h"
#include "platform/kernel/clock.h"
#include "platform/ks/filter_handle.h"
#include "sim/analog_inputs.h"
#include "sim/analog_standard.h"
#include "sim/test_pattern_source.h"
#include "sim/virtual_bridge.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

constexpr std::uint32_t kWidth = 720;
constexpr std::size_t kStride = std::size_t{kWidth} * 2;
constexpr std::uint32_t kLines625 = 576;
constexpr std::int64_t kFollowTime = 2 * kTicksPerSecond;
// After its first check the decoder needs several locked checks, one a second, before it
// concludes anything; the changes come after that.
constexpr std::int64_t kSettleTime = 8 * kTicksPerSecond;
// How long each standard is watched.
constexpr std::int64_t kWatchTime = 4 * kTicksPerSecond;

// The pin's picture size, and the lines of the test pattern that show a 625-line picture in
// it: the colour bars fill the upper two thirds, down to line 384 of a 625-line picture but
// only to line 320 of a 525-line one, so line 350 tells them apart.
struct FormatCase {
  std::string name;
  std::uint32_t height;
  std::vector<std::uint32_t> probe_lines;
};

// Whether the frame's probe lines are those of the test pattern's 625-line picture.
bool Shows625Lines(std::span<const std::uint8_t> frame, const FormatCase& format) {
  static const std::vector<std::uint8_t> picture = [] {
    std::vector<std::uint8_t> rendered(kStride * kLines625);
    sim::TestPatternSource().Render(0, kWidth, kLines625, rendered);
    return rendered;
  }();
  return std::all_of(format.probe_lines.begin(), format.probe_lines.end(), [&](std::uint32_t y) {
    const auto line = frame.subspan(y * kStride, kStride);
    return std::equal(line.begin(), line.end(), picture.begin() + y * kStride);
  });
}

struct Seen {
  std::int64_t time;  // when the frame came back
  std::uint32_t decoder_lines;
  bool picture_625;
};

class StandardChangeTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(session_.Open({.board = "atsc-hybrid", .pcap = "", .air = "", .signal_ts = ""}));
    ASSERT_FALSE(CrossbarRouter::RouteOnDevice(session_, "composite"));
    const FilterSurvey survey(session_.client(), session_.instance_id());
    const SurveyedFilter* capture = survey.Named("analog capture");
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(session_.client().OpenFilter(capture->links.front(), &filter_), STATUS_SUCCESS);
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(filter_->GetPins(&pins), STATUS_SUCCESS);
    std::optional<std::uint32_t> video;
    for (std::uint32_t id = 0; id < pins.size(); ++id) {
      if (pins[id].category == kPinVideoCapture && pins[id].name != kPinAudioCaptureName) {
        video = id;
        break;
      }
    }
    ASSERT_TRUE(video);
    std::vector<std::uint8_t> format;
    const VideoOffer offer(*filter_, *video, pins[*video]);
    ASSERT_EQ(offer.Agree(VideoOffer::kFourccUyvy, kWidth, GetParam().height, &format),
              STATUS_SUCCESS);
    ASSERT_EQ(stream_.Open(*filter_, *video, format, 8), STATUS_SUCCESS);
    ASSERT_EQ(stream_.Run(), STATUS_SUCCESS);
  }

  void TearDown() override {
    if (stream_.open()) {
      stream_.Stop();
      stream_.Close();
    }
    filter_.reset();
    session_.Close();
  }

  // The frames of the next `span` of virtual time, each with the decoder's line count then.
  std::vector<Seen> Watch(std::int64_t span) {
    std::vector<Seen> seen;
    CaptureProperties properties(*filter_);
    const std::int64_t end = Clock::Now() + span;
    while (Clock::Now() < end) {
      std::span<const std::uint8_t> data;
      const NTSTATUS status = stream_.Next(Timeout::RelativeMs(2000), &data);
      EXPECT_EQ(status, STATUS_SUCCESS);
      if (!NT_SUCCESS(status)) break;
      if (data.size() >= kStride * GetParam().height) {
        CaptureProperties::DecoderStatus decoder;
        EXPECT_EQ(properties.GetDecoderStatus(&decoder), STATUS_SUCCESS);
        seen.push_back({Clock::Now(), decoder.lines, Shows625Lines(data, GetParam())});
      }
      EXPECT_EQ(stream_.Requeue(), STATUS_SUCCESS);
    }
    return seen;
  }

  Session session_;
  std::unique_ptr<ks::FilterHandle> filter_;
  CaptureStream stream_;
};

struct Change {
  sim::AnalogStandard standard;
  std::uint32_t lines;
};

TEST_P(StandardChangeTest, DecoderAndPicturesFollowTheSignalWithinTwoSeconds) {
  // Settled on the board's NTSC camera: 525 lines and the 525-line picture.
  const std::vector<Seen> settled = Watch(kSettleTime);
  ASSERT_FALSE(settled.empty());
  EXPECT_EQ(settled.back().decoder_lines, 525u);
  EXPECT_FALSE(settled.back().picture_625);

  const Change changes[] = {{sim::AnalogStandard::kPalBg, 625},
                            {sim::AnalogStandard::kNtscM, 525},
                            {sim::AnalogStandard::kSecamL, 625},
                            {sim::AnalogStandard::kNtscM, 525}};
  for (const Change& change : changes) {
    SCOPED_TRACE(std::string(sim::NameOf(change.standard)));
    session_.bridge().blocks().analog_inputs().SetSignal(sim::AnalogConnector::kComposite,
                                                         change.standard);
    const std::int64_t changed = Clock::Now();
    const std::vector<Seen> seen = Watch(kWatchTime);
    ASSERT_FALSE(seen.empty());
    // From two seconds on every frame shows the new standard; the first one that does
    // comes within them.
    std::optional<std::int64_t> followed;
    for (const Seen& frame : seen) {
      const bool follows =
          frame.decoder_lines == change.lines && frame.picture_625 == (change.lines == 625);
      if (follows && !followed) followed = frame.time - changed;
      if (frame.time - changed > kFollowTime) {
        EXPECT_TRUE(follows) << "frame at " << (frame.time - changed) / kTicksPerMs
                             << " ms: decoder " << frame.decoder_lines
                             << " lines, 625-line picture " << frame.picture_625;
      }
    }
    ASSERT_TRUE(followed) << "never followed";
    EXPECT_LE(*followed, kFollowTime) << *followed / kTicksPerMs << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, StandardChangeTest,
                         ::testing::Values(FormatCase{"Uyvy720x480", 480, {350}}), CaseName());

}  // namespace
}  // namespace tvb::cli::testing
