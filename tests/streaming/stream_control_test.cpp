// The stream control on virtual boards: which pins get their streams, the alternate settings
// it selects, the engines it starts and stops, and the streams it carries across a change of
// USB configuration.
#include "streaming/stream_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "driver/stream_mode.h"
#include "streaming/stream_pin.h"
#include "tests/driver/driver_fixture.h"
#include "tests/streaming/fake_stream_pin.h"

namespace tvb::testing {
namespace {

// Kind 3 claims a slot and excludes the analog streams, but has no stream of its own.
constexpr auto kExclusiveKind = static_cast<PinKind>(3);

// Later bridges: analog with TS1 on interfaces of their own (record 3), and record 8, which
// shares the bandwidth between them. Revision 0: record 16, with a digital, a tuner and an
// external configuration.
constexpr std::uint32_t kSharedStrap = 0xC5;
// Used with the revision-zero plug only: input types then map to USB configurations of their own.
constexpr std::uint32_t kRevision0ThreeConfigurationStrap = 0xFD;
// The video interface of records 3 and 8 (entry 3, numbered from 1), and of the analog
// configurations of revision-0 record 16 (entry 3, numbered from 0).
constexpr std::uint8_t kVideoInterface = 4;
constexpr std::uint8_t kRevision0VideoInterface = 3;
// The interface that the TS1 start's trace names as if=2.
constexpr std::uint8_t kTs1Interface = 2;

// Each test plugs one simulated board, and board_ points at it, so Setting reads that board's
// bridge.
class StreamControlTest : public DriverTest {
 protected:
  DeviceContext& PlugStrapped(std::uint32_t strap, bool revision_zero = false) {
    sim::UsbIdentity identity = sim::DefaultBoard().identity;
    // A bcdDevice of 0 makes the plugged bridge a revision-0 one.
    if (revision_zero) identity.bcd_device = 0;
    board_ = &PlugStarted(sim::MakeBoard("strapped", identity, strap));
    return Context(*board_);
  }
  DeviceContext& PlugDefault() {
    board_ = &PlugStarted();
    return Context(*board_);
  }
  // The alternate setting the simulated bridge currently holds for the interface; board_ must
  // already be set by a Plug call.
  std::optional<std::uint8_t> Setting(std::uint8_t interface_number) {
    return board_->bridge->configuration().AlternateSetting(interface_number);
  }

  Board* board_ = nullptr;
};

// --- which pin gets its stream ---

struct ExclusionCase {
  const char* name;
  PinKind first;
  PinKind second;
  bool second_gets_it;
};

class StreamExclusionTest : public StreamControlTest,
                            public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(StreamExclusionTest, SecondClaimOnASharedRecord) {
  const ExclusionCase& c = GetParam();
  DeviceContext& context = PlugStrapped(kSharedStrap);
  FakeStreamPin first(c.first);
  FakeStreamPin second(c.second);
  ASSERT_TRUE(context.Streams.AcquireStream(first));
  EXPECT_EQ(context.Streams.AcquireStream(second), c.second_gets_it);
  // Slots are indexed by the kind's numeric value.
  const auto second_slot = static_cast<std::size_t>(c.second);
  EXPECT_EQ(context.Streams.PinSlots[second_slot] == &second, c.second_gets_it);
}

// On the shared record, TS1 excludes every analog kind and TS2, in either claim order. TS2 and
// audio live alongside video. The streamless kind excludes video both ways. A second video pin
// loses to the first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamExclusionTest,
    ::testing::Values(ExclusionCase{"VideoThenTs1", PinKind::kVideo, PinKind::kTs1, false},
                      ExclusionCase{"Ts1ThenVideo", PinKind::kTs1, PinKind::kVideo, false},
                      ExclusionCase{"Ts1ThenAudio", PinKind::kTs1, PinKind::kAudio, false},
                      ExclusionCase{"VbiThenTs1", PinKind::kVbi, PinKind::kTs1, false},
                      ExclusionCase{"CaptionThenTs1", PinKind::kClosedCaption, PinKind::kTs1,
                                    false},
                      ExclusionCase{"Ts1ThenTs2", PinKind::kTs1, PinKind::kTs2, false},
                      ExclusionCase{"VideoThenTs2", PinKind::kVideo, PinKind::kTs2, true},
                      ExclusionCase{"Ts2ThenAudio", PinKind::kTs2, PinKind::kAudio, true},
                      ExclusionCase{"VideoThenAudio", PinKind::kVideo, PinKind::kAudio, true},
                      ExclusionCase{"ExclusiveThenVideo", kExclusiveKind, PinKind::kVideo, false},
                      ExclusionCase{"VideoThenExclusive", PinKind::kVideo, kExclusiveKind, false},
                      ExclusionCase{"VideoThenVideo", PinKind::kVideo, PinKind::kVideo, false}),
    CaseName());

// The default board (record 3) gives TS1 an interface of its own, so both claims win.
TEST_F(StreamControlTest, AnalogAndTs1TogetherWhereTheRecordHasInterfacesForBoth) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  FakeStreamPin ts1(PinKind::kTs1);
  EXPECT_TRUE(context.Streams.AcquireStream(video));
  EXPECT_TRUE(context.Streams.AcquireStream(ts1));
  // Acquiring again is no conflict with itself.
  EXPECT_TRUE(context.Streams.AcquireStream(video));
}

// The shared record again: the video claim takes slot 0 and the baseband mode, and that refuses
// TS1.
TEST_F(StreamControlTest, ReleaseFreesOnlyTheOwnersSlot) {
  DeviceContext& context = PlugStrapped(kSharedStrap);
  FakeStreamPin video(PinKind::kVideo);
  FakeStreamPin ts1(PinKind::kTs1);
  context.Analog.SelectedInputType = 0;  // composite: the baseband mode
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  EXPECT_EQ(context.StreamMode, kStreamModeBaseband);
  ASSERT_FALSE(context.Streams.AcquireStream(ts1));

  // The refused TS1 pin goes back to stop: the video's front ends stay as they are.
  EXPECT_FALSE(context.Streams.ReleaseStream(ts1));
  // The refused release leaves the mode as the video claim set it.
  EXPECT_EQ(context.StreamMode, kStreamModeBaseband);
  EXPECT_EQ(context.Streams.PinSlots[0], &video);

  EXPECT_TRUE(context.Streams.ReleaseStream(video));
  EXPECT_EQ(context.Streams.PinSlots[0], nullptr);
  // With video released, TS1 is no longer excluded.
  EXPECT_TRUE(context.Streams.AcquireStream(ts1));
}

// The mode is set by hand before release, to show that release saves it in SavedStreamMode and
// resets StreamMode to none.
TEST_F(StreamControlTest, AudioClaimStartsTheAudioOutputAndReleaseParksIt) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin audio(PinKind::kAudio);
  ASSERT_TRUE(context.Streams.AcquireStream(audio));
  EXPECT_EQ(context.Streams.AudioStarted, 1u);
  context.StreamMode = kStreamModeAnalogTuner;
  EXPECT_TRUE(context.Streams.ReleaseStream(audio));
  EXPECT_EQ(context.Streams.AudioStarted, 0u);
  EXPECT_EQ(context.StreamMode, kStreamModeNone);
  EXPECT_EQ(context.SavedStreamMode, kStreamModeAnalogTuner);
}

// --- power-up ---

TEST_F(StreamControlTest, PowerUpThatNeverFinishesRefusesClaimAndStart) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  FakeStreamPin audio(PinKind::kAudio);
  context.PowerUpEvent.Clear();
  context.PowerState = ks::DevicePowerState::kD3;

  EXPECT_FALSE(context.Streams.AcquireStream(audio));
  EXPECT_EQ(context.Streams.PinSlots[1], nullptr);
  EXPECT_EQ(context.Streams.StartStream(video), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.RunningStreams, 0u);
}

// The event is already set, so the wait during the claim succeeds although the state says D3.
TEST_F(StreamControlTest, FinishedPowerUpLetsTheClaimThrough) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  context.PowerState = ks::DevicePowerState::kD3;
  context.PowerUpEvent.Set();
  EXPECT_TRUE(context.Streams.AcquireStream(video));
}

// --- alternate settings ---

struct VideoSettingCase {
  const char* name;
  std::uint32_t strap;
  std::uint32_t width;  // 0: no decoder to ask
  std::uint8_t setting;
};

class VideoSettingTest : public StreamControlTest,
                         public ::testing::WithParamInterface<VideoSettingCase> {};

// With width 0 the decoder is moved out for the call and moved back at the end, so the context has
// it again afterwards.
TEST_P(VideoSettingTest, FollowsTheDecoderOutputWidth) {
  const VideoSettingCase& c = GetParam();
  DeviceContext& context = PlugStrapped(c.strap);
  Pool::Ptr<VideoDecoder> decoder;
  if (c.width == 0) {
    decoder = std::move(context.Analog.VideoDecoder);
  } else {
    ASSERT_EQ(context.Analog.VideoDecoder->SetOutputSize(c.width, 240), STATUS_SUCCESS);
  }
  {
    std::lock_guard guard(context.PowerMutex);
    // Run with PowerMutex held, as every direct call to a select step in these tests is.
    EXPECT_EQ(context.Streams.SelectVideoAlternateSetting(true), STATUS_SUCCESS);
  }
  EXPECT_EQ(context.Streams.VideoAlternateSetting, c.setting);
  EXPECT_EQ(Setting(kVideoInterface), c.setting);
  if (decoder) context.Analog.VideoDecoder = std::move(decoder);
}

// Strap 0x85: width 1–180 gives setting 1, 181–360 gives 2, 361–720 gives 3, and no decoder gives
// 0. Strap 0x84 gives 1 for every width shown and 0 without a decoder.
INSTANTIATE_TEST_SUITE_P(Widths, VideoSettingTest,
                         ::testing::Values(VideoSettingCase{"High0", 0x85, 0, 0},
                                           VideoSettingCase{"High180", 0x85, 180, 1},
                                           VideoSettingCase{"High181", 0x85, 181, 2},
                                           VideoSettingCase{"High360", 0x85, 360, 2},
                                           VideoSettingCase{"High361", 0x85, 361, 3},
                                           VideoSettingCase{"High720", 0x85, 720, 3},
                                           VideoSettingCase{"Full0", 0x84, 0, 0},
                                           VideoSettingCase{"Full180", 0x84, 180, 1},
                                           VideoSettingCase{"Full720", 0x84, 720, 1}),
                         CaseName());

TEST_F(StreamControlTest, StepsNeedASelectedConfiguration) {
  DeviceContext& context = PlugDefault();
  std::lock_guard guard(context.PowerMutex);
  // With no interface set chosen, both steps fail and the video setting stays 0.
  context.Usb.CurrentInterfaceSet = UsbSide::kNoInterfaceSet;
  EXPECT_EQ(context.Streams.SelectVideoAlternateSetting(true), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.SelectTs1AlternateSetting(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.VideoAlternateSetting, 0u);
}

TEST_F(StreamControlTest, StreamWithoutAnInterfaceSucceedsWithoutAction) {
  DeviceContext& context = PlugDefault();  // record 3: no TS2 interface
  std::lock_guard guard(context.PowerMutex);
  // Record 3 has no TS2 interface, so the step succeeds and changes nothing.
  EXPECT_EQ(context.Streams.SelectTs2AlternateSetting(true), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.Ts2AlternateSetting, 0u);
}

TEST_F(StreamControlTest, Ts1StepTogglesAndAudioStepSkipsTheRecordedSetting) {
  DeviceContext& context = PlugDefault();
  std::lock_guard guard(context.PowerMutex);
  // Each TS1 step flips the setting: first to 4, then back to 0.
  EXPECT_EQ(context.Streams.SelectTs1AlternateSetting(), STATUS_SUCCESS);
  EXPECT_EQ(Setting(kTs1Interface), 4);
  EXPECT_EQ(context.Streams.SelectTs1AlternateSetting(), STATUS_SUCCESS);
  EXPECT_EQ(Setting(kTs1Interface), 0);

  // The audio step records 1 when asked to turn on and 0 when asked to turn off.
  EXPECT_EQ(context.Streams.SelectAudioAlternateSetting(true), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.AudioAlternateSetting, 1u);
  EXPECT_EQ(context.Streams.SelectAudioAlternateSetting(false), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.AudioAlternateSetting, 0u);
}

// --- start and stop ---

TEST_F(StreamControlTest, SecondStartLeavesTheRunningEngineAlone) {
  // The first start runs the engine, sets alternate setting 3 and starts the signal monitor. The
  // second start succeeds without touching the running engine.
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(Setting(kVideoInterface), 3);
  // The signal monitor runs with the video stream.
  EXPECT_TRUE(context.SignalMonitor->Running());
  EXPECT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  EXPECT_TRUE(context.Streams.IsStreamRunning(PinKind::kVideo));

  // Stop tears down the engine and the monitor and puts the interface back to setting 0.
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
  EXPECT_FALSE(context.Engines.VideoEngine->HasWorker());
  EXPECT_FALSE(context.SignalMonitor->Running());
  EXPECT_FALSE(context.Streams.IsStreamRunning(PinKind::kVideo));
  EXPECT_EQ(Setting(kVideoInterface), 0);
  // From pause to stop the pin stops again: nothing more happens.
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
  EXPECT_TRUE(context.Streams.ReleaseStream(video));
}

// Repeated starts and stops of TS1 keep its setting at 4, then at 0, and never touch the running
// video bit.
TEST_F(StreamControlTest, Ts1KeepsItsBandwidthAcrossRepeatedStartsAndStops) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  FakeStreamPin ts1(PinKind::kTs1);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_TRUE(context.Streams.AcquireStream(ts1));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  ASSERT_EQ(context.Streams.StartStream(ts1), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.StartStream(ts1), STATUS_SUCCESS);
  EXPECT_EQ(Setting(kTs1Interface), 4);
  EXPECT_TRUE(context.Engines.Ts1Engine->HasWorker());

  EXPECT_EQ(context.Streams.StopStream(ts1), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.StopStream(ts1), STATUS_SUCCESS);  // video still runs
  EXPECT_EQ(Setting(kTs1Interface), 0);
  EXPECT_EQ(context.Streams.RunningStreams, kRunningVideo);
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
}

// The start by `other` fails even before anyone owns the slot. Once `owner` runs, `other` can
// neither start nor stop it.
TEST_F(StreamControlTest, PinWithoutItsSlotCannotStartOrStop) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin owner(PinKind::kVideo);
  FakeStreamPin other(PinKind::kVideo);
  EXPECT_EQ(context.Streams.StartStream(other), STATUS_UNSUCCESSFUL);
  ASSERT_TRUE(context.Streams.AcquireStream(owner));
  ASSERT_EQ(context.Streams.StartStream(owner), STATUS_SUCCESS);

  EXPECT_EQ(context.Streams.StartStream(other), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.StopStream(other), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(context.Streams.RunningStreams, kRunningVideo);
  EXPECT_EQ(context.Streams.StopStream(owner), STATUS_SUCCESS);
}

// The streamless kind holds a slot but has no engine. Its start fails and its stop succeeds while
// doing nothing, so the running video is left alone.
TEST_F(StreamControlTest, StreamlessKindNeitherStartsNorStopsAnotherStream) {
  DeviceContext& context = PlugDefault();  // record 3: no exclusion
  FakeStreamPin video(PinKind::kVideo);
  FakeStreamPin exclusive(kExclusiveKind);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_TRUE(context.Streams.AcquireStream(exclusive));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);

  EXPECT_EQ(context.Streams.StartStream(exclusive), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.StopStream(exclusive), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.RunningStreams, kRunningVideo);
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
  EXPECT_FALSE(context.Engines.VideoEngine->HasWorker());
}

// Fault injection is armed at the next pool attempt, so the engine start fails with
// STATUS_INSUFFICIENT_RESOURCES and leaves no running bit and no worker.
TEST_F(StreamControlTest, EngineThatFailsToStartLeavesTheStreamStopped) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  Pool::FailFrom(Pool::Attempts() + 1);
  EXPECT_EQ(context.Streams.StartStream(video), STATUS_INSUFFICIENT_RESOURCES);
  // Faults are reset, so the retry below runs normally.
  Pool::ResetFaults();
  EXPECT_EQ(context.Streams.RunningStreams, 0u);
  EXPECT_FALSE(context.Engines.VideoEngine->HasWorker());

  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
}

// Surprise removal stops both engines and clears RunningStreams, but the slots stay owned, so a
// later stop and release still succeed.
TEST_F(StreamControlTest, SurpriseRemovalStopsTheRunningStreams) {
  DeviceContext& context = PlugDefault();
  FakeStreamPin video(PinKind::kVideo);
  FakeStreamPin ts1(PinKind::kTs1);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_TRUE(context.Streams.AcquireStream(ts1));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  ASSERT_EQ(context.Streams.StartStream(ts1), STATUS_SUCCESS);

  ASSERT_EQ(system_.SurpriseRemove(board_->id), STATUS_SUCCESS);
  EXPECT_EQ(context.Streams.RunningStreams, 0u);
  EXPECT_FALSE(context.Engines.VideoEngine->HasWorker());
  EXPECT_FALSE(context.Engines.Ts1Engine->HasWorker());
  // The pins still own their slots until they close.
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
  EXPECT_TRUE(context.Streams.ReleaseStream(video));
  EXPECT_TRUE(context.Streams.ReleaseStream(ts1));
}

// --- configuration changes ---

TEST_F(StreamControlTest, ConfigurationPerInputType) {
  // On the revision-0 board no interface set is chosen at plug time.
  DeviceContext& context = PlugStrapped(kRevision0ThreeConfigurationStrap, true);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, UsbSide::kNoInterfaceSet);
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(1), STATUS_SUCCESS);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 1u);
  EXPECT_EQ(board_->bridge->configuration().CurrentConfiguration(), 1u);
  // Already selected, or no configuration of its own.
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(5), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(3), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(-1), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 1u);

  // Input 11 selects set 0 and marks DigitalConfiguration 1. Input 7 then selects set 2 and clears
  // it.
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(11), STATUS_SUCCESS);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 0u);
  EXPECT_EQ(context.Streams.DigitalConfiguration, 1u);
  EXPECT_EQ(context.Streams.SelectConfigurationForInput(7), STATUS_SUCCESS);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 2u);
  EXPECT_EQ(context.Streams.DigitalConfiguration, 0u);
}

// Input 0 needs another configuration, so suspend stops the engine, flushes the pin once with a
// discontinuity, and remembers the video bit for ResumeStreams.
TEST_F(StreamControlTest, InputChangeCarriesTheVideoStreamIntoTheNewConfiguration) {
  DeviceContext& context = PlugStrapped(kRevision0ThreeConfigurationStrap, true);
  ASSERT_EQ(context.Streams.SelectConfigurationForInput(1), STATUS_SUCCESS);  // the tuner
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);
  EXPECT_EQ(Setting(kRevision0VideoInterface), 3);

  context.Streams.SuspendStreams(0);  // to S-Video: the external configuration
  EXPECT_FALSE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(video.flushes, 1);
  EXPECT_TRUE(video.discontinuity);
  EXPECT_EQ(context.Streams.PendingReattach, kRunningVideo);
  // The new configuration starts with video setting 0; ResumeStreams restores setting 3 and the
  // engine.
  ASSERT_EQ(context.Streams.SelectConfigurationForInput(0), STATUS_SUCCESS);
  EXPECT_EQ(board_->bridge->configuration().CurrentConfiguration(), 2u);
  EXPECT_EQ(context.Streams.VideoAlternateSetting, 0u);
  EXPECT_EQ(Setting(kRevision0VideoInterface), 0);

  context.Streams.ResumeStreams();
  EXPECT_EQ(context.Streams.PendingReattach, 0u);
  EXPECT_EQ(context.Streams.VideoAlternateSetting, 3u);
  EXPECT_EQ(Setting(kRevision0VideoInterface), 3);
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(context.Streams.RunningStreams, kRunningVideo);
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
}

// Input 9 keeps the configuration of input 1, so suspend leaves the engine running and marks no
// discontinuity.
TEST_F(StreamControlTest, InputChangeWithinTheConfigurationSuspendsNothing) {
  DeviceContext& context = PlugStrapped(kRevision0ThreeConfigurationStrap, true);
  ASSERT_EQ(context.Streams.SelectConfigurationForInput(1), STATUS_SUCCESS);
  FakeStreamPin video(PinKind::kVideo);
  ASSERT_TRUE(context.Streams.AcquireStream(video));
  ASSERT_EQ(context.Streams.StartStream(video), STATUS_SUCCESS);

  context.Streams.SuspendStreams(9);  // another tuner input
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_FALSE(video.discontinuity);
  context.Streams.ResumeStreams();
  EXPECT_TRUE(context.Engines.VideoEngine->HasWorker());
  EXPECT_EQ(context.Streams.StopStream(video), STATUS_SUCCESS);
}

// Starting TS1 from the tuner configuration switches to configuration 0 and sets
// DigitalConfiguration to 1.
TEST_F(StreamControlTest, Ts1StartSelectsTheDigitalConfiguration) {
  DeviceContext& context = PlugStrapped(kRevision0ThreeConfigurationStrap, true);
  ASSERT_EQ(context.Streams.SelectConfigurationForInput(1), STATUS_SUCCESS);
  FakeStreamPin ts1(PinKind::kTs1);
  ASSERT_TRUE(context.Streams.AcquireStream(ts1));
  board_->bridge->trace().Clear();
  // The USB side is prepared first; the engine then starts on the interface it was given.
  ASSERT_EQ(context.Streams.StartStream(ts1), STATUS_SUCCESS);
  const Lines prepared = {"select-config 0", "select-interface if=2 alt=4"};
  Lines lines = board_->bridge->trace().Lines();
  // Only the first two trace lines are compared; what the engine does after that is ignored. A
  // shorter trace fails the comparison.
  lines.resize(std::min(lines.size(), prepared.size()));
  EXPECT_EQ(lines, prepared);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 0u);
  EXPECT_EQ(context.Streams.DigitalConfiguration, 1u);
  EXPECT_EQ(context.Streams.Ts1AlternateSetting, 4u);
  EXPECT_EQ(context.Engines.Ts1Engine->GetInterfaceEntry(), 2u);
  EXPECT_TRUE(context.Engines.Ts1Engine->HasWorker());
  EXPECT_EQ(context.Streams.StopStream(ts1), STATUS_SUCCESS);
}

// --- concurrency ---

TEST_F(StreamControlTest, PinsOfDifferentKindsRunTheirTransitionsConcurrently) {
  // Record 3 lets video and TS1 run together, so two threads can each claim, start, stop and
  // release three times. A failed ASSERT ends only that thread's lambda.
  DeviceContext& context = PlugDefault();
  const auto cycle = [&context](PinKind kind) {
    FakeStreamPin pin(kind);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(context.Streams.AcquireStream(pin));
      ASSERT_EQ(context.Streams.StartStream(pin), STATUS_SUCCESS);
      ASSERT_EQ(context.Streams.StopStream(pin), STATUS_SUCCESS);
      ASSERT_TRUE(context.Streams.ReleaseStream(pin));
    }
  };
  std::thread video(cycle, PinKind::kVideo);
  std::thread ts1(cycle, PinKind::kTs1);
  video.join();
  ts1.join();
  // After both threads join, no running bit is left.
  EXPECT_EQ(context.Streams.RunningStreams, 0u);
}

}  // namespace
}  // namespace tvb::testing
