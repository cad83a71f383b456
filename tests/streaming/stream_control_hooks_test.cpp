// The stream control on its own, with hooks of the test's in place of the driver's: which hook
// each step calls, in which order, and what the stream control does with the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/stream_modes.h"
#include "streaming/stream_control.h"
#include "tests/streaming/fake_stream_pin.h"

namespace tvb::testing {
namespace {

// Records every call; the power answers are the test's to set.
class RecordingHooks final : public StreamControlHooks {
 public:
  bool PoweredDown() const override { return powered_down; }
  bool PowerUpRunning() const override { return false; }
  // Logged so a test can see that a claim waited; the status it returns decides whether the claim
  // goes on.
  NTSTATUS WaitPowerUp() override {
    calls.push_back("wait power-up");
    return power_up_status;
  }
  std::uint32_t StreamMode() const override { return mode; }
  // Stores as well as logs, so a later StreamMode read sees the switch the stream control asked
  // for.
  void SetStreamMode(std::uint32_t new_mode) override {
    calls.push_back("mode " + std::to_string(new_mode));
    mode = new_mode;
  }
  // The kind is logged as its integer value, so the expected strings are built the same way.
  void ParkFrontEnds(PinKind kind) override {
    calls.push_back("park " + std::to_string(static_cast<int>(kind)));
  }
  NTSTATUS StreamStarting(PinKind kind) override {
    calls.push_back("starting " + std::to_string(static_cast<int>(kind)));
    return STATUS_SUCCESS;
  }
  void StreamStopping(PinKind kind) override {
    calls.push_back("stopping " + std::to_string(static_cast<int>(kind)));
  }
  void StreamStarted(PinKind kind) override {
    calls.push_back("started " + std::to_string(static_cast<int>(kind)));
  }
  void ConfigurationSelected(std::int32_t input_type, std::uint32_t previous_set) override {
    calls.push_back("configuration " + std::to_string(input_type) + " after " +
                    std::to_string(previous_set));
  }
  void StreamStopped(PinKind kind) override {
    calls.push_back("stopped " + std::to_string(static_cast<int>(kind)));
  }
  void TunerStandby() override { calls.push_back("standby"); }
  void ReapplyTuning() override { calls.push_back("reapply"); }
  void RetuneChannel() override { calls.push_back("retune"); }
  bool TunerInFmMode() const override { return false; }

  // These are public, so each test sets the answers and reads the call log directly.
  bool powered_down = false;
  NTSTATUS power_up_status = STATUS_SUCCESS;
  std::uint32_t mode = kStreamModeNone;
  std::vector<std::string> calls;
};

// No strap record and no engines: the claims and releases need neither.
class StreamControlHooksTest : public ::testing::Test {
 protected:
  // Declared before streams_, so these members are constructed first and StreamControl is handed
  // references to objects that already exist.
  Mutex power_mutex_{LockClass::kPowerMutex};
  BoardFacts board_;
  UsbSide usb_;
  AnalogCore analog_;
  StreamEngines engines_;
  RecordingHooks hooks_;
  StreamControl streams_{power_mutex_, board_, usb_, analog_, engines_, hooks_};
};

using Calls = std::vector<std::string>;

// `calls` is the exact hook log expected from one video claim; `mode_before` is the mode the hooks
// report before it.
struct VideoModeCase {
  const char* name;
  std::int32_t selected_input;
  std::uint32_t mode_before;
  Calls calls;
};

class VideoClaimModeTest : public StreamControlHooksTest,
                           public ::testing::WithParamInterface<VideoModeCase> {};

// A video claim switches the bridge to the mode of the routed input, only when it is not in
// that mode already; the tuner input tunes its channel again in any case.
TEST_P(VideoClaimModeTest, SwitchesToTheModeOfTheRoutedInput) {
  // The claim always succeeds here; only the hook log changes with the routed input and the
  // starting mode.
  const VideoModeCase& c = GetParam();
  analog_.SelectedInputType = c.selected_input;
  hooks_.mode = c.mode_before;
  FakeStreamPin video(PinKind::kVideo);
  EXPECT_TRUE(streams_.AcquireStream(video));
  EXPECT_EQ(hooks_.calls, c.calls);
  EXPECT_EQ(streams_.PinSlots[0], &video);
}

// Cases: a mode switch is logged only when mode_before differs. The tuner input logs a retune
// whether or not the mode switches. Component and nothing routed call no hook at all.
INSTANTIATE_TEST_SUITE_P(
    Inputs, VideoClaimModeTest,
    ::testing::Values(VideoModeCase{"SVideo", 0, kStreamModeAnalogTuner, {"mode 48"}},
                      VideoModeCase{"Composite", 2, kStreamModeNone, {"mode 48"}},
                      VideoModeCase{"CompositeInBaseband", 2, kStreamModeBaseband, {}},
                      VideoModeCase{"Tuner", 1, kStreamModeBaseband, {"mode 32", "retune"}},
                      VideoModeCase{"TunerInTunerMode", 1, kStreamModeAnalogTuner, {"retune"}},
                      VideoModeCase{"Component", 7, kStreamModeNone, {}},
                      VideoModeCase{"NothingRouted", -1, kStreamModeNone, {}}),
    [](const ::testing::TestParamInfo<VideoModeCase>& param) { return param.param.name; });

// A failed power-up wait refuses the claim after logging only the wait, and slot 2 stays empty.
// The second claim, with the wait succeeding, takes the slot.
TEST_F(StreamControlHooksTest, ClaimWhilePoweredDownWaitsForThePowerUp) {
  hooks_.powered_down = true;
  hooks_.power_up_status = STATUS_UNSUCCESSFUL;
  FakeStreamPin vbi(PinKind::kVbi);
  EXPECT_FALSE(streams_.AcquireStream(vbi));
  EXPECT_EQ(hooks_.calls, Calls{"wait power-up"});
  EXPECT_EQ(streams_.PinSlots[2], nullptr);

  hooks_.power_up_status = STATUS_SUCCESS;
  EXPECT_TRUE(streams_.AcquireStream(vbi));
  EXPECT_EQ(streams_.PinSlots[2], &vbi);
}

// The streams that needed the front ends park them when released; the others leave them.
TEST_F(StreamControlHooksTest, ReleaseParksTheFrontEndsOfAudioAndTransportStreams) {
  // Audio and both transport kinds park the front ends on release; video, VBI and caption leave
  // them.
  struct Case {
    PinKind kind;
    bool parks;
  };
  constexpr Case kCases[] = {{PinKind::kVideo, false},         {PinKind::kAudio, true},
                             {PinKind::kVbi, false},           {PinKind::kTs1, true},
                             {PinKind::kClosedCaption, false}, {PinKind::kTs2, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    FakeStreamPin pin(c.kind);
    ASSERT_TRUE(streams_.AcquireStream(pin));
    // Cleared so that only the release's calls are compared.
    hooks_.calls.clear();
    EXPECT_TRUE(streams_.ReleaseStream(pin));
    const std::string park = "park " + std::to_string(static_cast<int>(c.kind));
    EXPECT_EQ(hooks_.calls, c.parks ? Calls{park} : Calls{});
    // AudioStarted is 0 after every release, including the audio pin's.
    EXPECT_EQ(streams_.AudioStarted, 0u);
  }
}

// `other` never got the slot, so its release returns false and parks nothing, even for the audio
// kind that parks on its own release; `owner` keeps slot 1.
TEST_F(StreamControlHooksTest, ReleaseOfAPinWithoutItsSlotTouchesNothing) {
  FakeStreamPin owner(PinKind::kAudio);
  FakeStreamPin other(PinKind::kAudio);
  ASSERT_TRUE(streams_.AcquireStream(owner));
  hooks_.calls.clear();
  EXPECT_FALSE(streams_.ReleaseStream(other));
  EXPECT_EQ(hooks_.calls, Calls{});
  EXPECT_EQ(streams_.PinSlots[1], &owner);
}

// The claim succeeds without a strap record, but the start fails and no running bit is set.
TEST_F(StreamControlHooksTest, StartWithoutAStrapRecordFails) {
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(streams_.AcquireStream(video));
  EXPECT_EQ(streams_.StartStream(video), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(streams_.RunningStreams, 0u);
}

}  // namespace
}  // namespace tvb::testing
