// The video decoder follows a change of the incoming signal's standard while the video pin
// streams: the signal monitor's next check finds the new line count, the driver switches the
// decoder's format, and the decoder status and the pin's pictures show it within two seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
constexpr std::uint32_t kHeight = 480;
constexpr std::size_t kStride = std::size_t{kWidth} * 2;
// The colour bars fill the upper two thirds of the picture: down to line 384 of a 625-line
// one, only to line 320 of a 525-line one. Line 350 tells them apart in the 480 lines the pin
// delivers.
constexpr std::uint32_t kProbeLine = 350;
constexpr std::int64_t kFollowTime = 2 * kTicksPerSecond;
// After the first check the decoder needs several locked checks, one a second, before it
// concludes anything; changes come after that.
constexpr std::int64_t kSettleTime = 8 * kTicksPerSecond;
// How long each standard is watched.
constexpr std::int64_t kWatchTime = 4 * kTicksPerSecond;

// Line kProbeLine of the test pattern of a 625-line picture (as its upper 480 lines show it).
std::vector<std::uint8_t> BarsLine() {
  sim::TestPatternSource pattern;
  std::vector<std::uint8_t> picture(kStride * 576);
  pattern.Render(0, kWidth, 576, picture);
  const auto line = picture.begin() + kProbeLine * kStride;
  return {line, line + kStride};
}

struct Seen {
  std::int64_t time;  // when the frame came back
  std::uint32_t decoder_lines;
  bool bars;  // the frame's probe line is the 625-line picture's
};

class StandardChangeTest : public ::testing::Test {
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
    ASSERT_EQ(offer.Agree(VideoOffer::kFourccUyvy, kWidth, kHeight, &format), STATUS_SUCCESS);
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
    static const std::vector<std::uint8_t> bars = BarsLine();
    std::vector<Seen> seen;
    CaptureProperties properties(*filter_);
    const std::int64_t end = Clock::Now() + span;
    while (Clock::Now() < end) {
      std::span<const std::uint8_t> data;
      const NTSTATUS status = stream_.Next(Timeout::RelativeMs(2000), &data);
      EXPECT_EQ(status, STATUS_SUCCESS);
      if (!NT_SUCCESS(status)) break;
      if (data.size() >= kStride * kHeight) {
        CaptureProperties::DecoderStatus decoder;
        EXPECT_EQ(properties.GetDecoderStatus(&decoder), STATUS_SUCCESS);
        const auto line = data.subspan(kProbeLine * kStride, kStride);
        seen.push_back({Clock::Now(), decoder.lines,
                        std::equal(line.begin(), line.end(), bars.begin(), bars.end())});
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

TEST_F(StandardChangeTest, DecoderAndPicturesFollowTheSignalWithinTwoSeconds) {
  // Settled on the board's NTSC camera: 525 lines and the 525-line picture.
  const std::vector<Seen> settled = Watch(kSettleTime);
  ASSERT_FALSE(settled.empty());
  EXPECT_EQ(settled.back().decoder_lines, 525u);
  EXPECT_FALSE(settled.back().bars);

  const Change changes[] = {{sim::AnalogStandard::kPalBg, 625},
                            {sim::AnalogStandard::kNtscM, 525},
                            {sim::AnalogStandard::kSecamL, 625},
                            {sim::AnalogStandard::kPalI, 625},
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
      const bool follows = frame.decoder_lines == change.lines && frame.bars == (change.lines == 625);
      if (follows && !followed) followed = frame.time - changed;
      if (frame.time - changed > kFollowTime) {
        EXPECT_TRUE(follows) << "frame at " << (frame.time - changed) / kTicksPerMs
                             << " ms: decoder " << frame.decoder_lines << " lines, bars "
                             << frame.bars;
      }
    }
    ASSERT_TRUE(followed) << "never followed";
    EXPECT_LE(*followed, kFollowTime) << *followed / kTicksPerMs << " ms";
    std::printf("%s followed after %lld ms\n", std::string(sim::NameOf(change.standard)).c_str(),
                static_cast<long long>(*followed / kTicksPerMs));
  }
}

}  // namespace
}  // namespace tvb::cli::testing
