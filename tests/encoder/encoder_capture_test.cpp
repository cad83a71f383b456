// The encoder's capture on the encoder stick: the start with its ping, settings, input
// initialization, capture-control write and start command; a silent encoder brought up
// again; the stop, the mute around channel changes, the bit-rate window, the caption set-up,
// and the transport stream's start and stop driving the capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/encoder/command_list.h"
#include "tests/encoder/encoder_stick_test.h"
#include "tests/streaming/fake_stream_pin.h"
#include "tests/support/case_name.h"

namespace tvb {
namespace {

using testing::Cmd;
using testing::Commands;
using testing::DefaultSettings;
using testing::Since;

// The start after the ping: settings, version, input initialization, start.
Commands StartCommands() {
  Commands commands = {Cmd(0x80)};
  for (const auto& command : DefaultSettings()) commands.push_back(command);
  commands.push_back(Cmd(0xC4));
  commands.push_back(Cmd(0xCD));
  commands.push_back(Cmd(0x81, {0}));
  return commands;
}

class EncoderCaptureTest : public testing::EncoderStickTest {
 protected:
  void SetUp() override {
    EncoderStickTest::SetUp();
    board_ = &AddEncoderStick();
    ASSERT_EQ(Plug(*board_), STATUS_SUCCESS);
    capture_ = Context(*board_).EncoderCapture.get();
    ASSERT_NE(capture_, nullptr);
    Mark();
  }
  // Commands from here on are the test's.
  void Mark() { mark_ = chip_->Commands().size(); }
  Commands Taken() { return Since(chip_->Commands(), mark_); }

  testing::Board* board_ = nullptr;
  EncoderCapture* capture_ = nullptr;
  std::size_t mark_ = 0;
};

TEST_F(EncoderCaptureTest, StartSendsTheSettingsAndStartsTheCoding) {
  EXPECT_EQ(capture_->StartCapture(), STATUS_SUCCESS);
  EXPECT_TRUE(capture_->Started());
  EXPECT_EQ(Taken(), StartCommands());
  EXPECT_EQ(chip_->Register(EncoderCapture::kCaptureControl), EncoderCapture::kCaptureArm);

  // The stop goes out once, for a started capture only.
  Mark();
  capture_->StopCapture();
  capture_->StopCapture();
  EXPECT_FALSE(capture_->Started());
  EXPECT_EQ(Taken(), (Commands{Cmd(0x82, {1, 0, 0})}));
}

// An encoder that lost its firmware is loaded and initialized again before the settings.
TEST_F(EncoderCaptureTest, ASilentEncoderIsBroughtUpFirst) {
  chip_->SetIgnoredCommand(0x80);
  const int resets = chip_->Resets();
  const std::size_t writes = chip_->MemoryWrites();
  EXPECT_EQ(capture_->StartCapture(), STATUS_SUCCESS);
  EXPECT_TRUE(capture_->Started());
  EXPECT_GE(chip_->MemoryWrites(), writes + 64000);  // the firmware went in again
  EXPECT_EQ(chip_->Resets(), resets);
  Commands expected = {Cmd(0xBB, {2}), Cmd(0xDC, {3, 1}), Cmd(0xDC, {4, 1})};
  Commands start = StartCommands();
  expected.insert(expected.end(), start.begin() + 1, start.end());
  EXPECT_EQ(Taken(), expected);
}

struct FailedStartCase {
  const char* name;
  std::uint32_t ignored;
  bool control_written;
};

class FailedStartTest : public EncoderCaptureTest,
                        public ::testing::WithParamInterface<FailedStartCase> {};

// A failed input initialization or start command fails the start and leaves the capture
// stopped, so a stop sends nothing; failures of the settings do not stop the start.
TEST_P(FailedStartTest, FailsAndStaysStopped) {
  chip_->SetIgnoredCommand(GetParam().ignored);
  EXPECT_EQ(capture_->StartCapture(), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(capture_->Started());
  EXPECT_EQ(chip_->Register(EncoderCapture::kCaptureControl) == EncoderCapture::kCaptureArm,
            GetParam().control_written);
  chip_->SetIgnoredCommand(std::nullopt);
  Mark();
  capture_->StopCapture();
  EXPECT_TRUE(Taken().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedStartTest,
                         ::testing::Values(FailedStartCase{"InputInitialization", 0xCD, false},
                                           FailedStartCase{"Start", 0x81, true}),
                         testing::CaseName());

TEST_F(EncoderCaptureTest, SettingsFailureDoesNotStopTheStart) {
  chip_->SetIgnoredCommand(0x97);
  EXPECT_EQ(capture_->StartCapture(), STATUS_SUCCESS);
  EXPECT_EQ(Taken(), (Commands{Cmd(0x80), Cmd(0xC4), Cmd(0xCD), Cmd(0x81, {0})}));
}

TEST_F(EncoderCaptureTest, MuteOnceAndUnmuteAfterTheInputRestart) {
  capture_->MuteForTuning();
  capture_->MuteForTuning();
  EXPECT_TRUE(capture_->AudioMuted());
  capture_->UnmuteAfterTuning();
  EXPECT_FALSE(capture_->AudioMuted());
  EXPECT_EQ(Taken(), (Commands{Cmd(0xDA, {1}), Cmd(0xDC, {12}), Cmd(0xDA, {0})}));

  // Without the restart the audio stays muted in the encoder, but the next change mutes again.
  Mark();
  chip_->SetIgnoredCommand(0xDC);
  capture_->UnmuteAfterTuning();
  chip_->SetIgnoredCommand(std::nullopt);
  capture_->MuteForTuning();
  EXPECT_EQ(Taken(), (Commands{Cmd(0xDA, {1})}));
}

// A channel change on the tuner mutes the encoder's audio around the tuning.
TEST_F(EncoderCaptureTest, ChannelChangeMutesAroundTheTuning) {
  DeviceContext& context = Context(*board_);
  {
    std::lock_guard guard(context.PowerMutex);  // as the TV tuner's handlers call it
    ASSERT_EQ(context.AnalogTuning->SetFrequency(175250000, 1, 0), STATUS_SUCCESS);
  }
  EXPECT_EQ(Taken(), (Commands{Cmd(0xDA, {1}), Cmd(0xDC, {12}), Cmd(0xDA, {0})}));
  EXPECT_FALSE(capture_->AudioMuted());
}

struct BitRateCase {
  const char* name;
  std::uint32_t rate_control;
  std::uint32_t average;
  std::uint32_t peak;
  std::uint32_t peak_sent;  // in 400 bit/s
};

class BitRateWindowTest : public EncoderCaptureTest,
                          public ::testing::WithParamInterface<BitRateCase> {};

// The peak sent stays between 11/10 and 3/2 of the average; the stored one is kept.
TEST_P(BitRateWindowTest, PeakIsKeptInsideTheWindow) {
  const BitRateCase& c = GetParam();
  EncoderSettings& settings = capture_->settings();
  settings.RateControl = c.rate_control;
  settings.AverageBitRate = c.average;
  settings.PeakBitRate = c.peak;
  EXPECT_EQ(capture_->ApplyBitRate(), STATUS_SUCCESS);
  EXPECT_EQ(Taken(), (Commands{Cmd(0x95, {c.rate_control, c.average, c.peak_sent, 0,
                                          c.rate_control == 0 ? 1u : 0u})}));
  EXPECT_EQ(settings.PeakBitRate, c.peak);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, BitRateWindowTest,
    ::testing::Values(BitRateCase{"Inside", 1, 5000000, 7000000, 17500},
                      BitRateCase{"AtTheTop", 0, 4000000, 6000000, 15000},
                      BitRateCase{"AboveTheTop", 0, 4000000, 6000001, 15000},
                      BitRateCase{"BelowTheBottom", 0, 4000000, 4399999, 15000},
                      BitRateCase{"HighAverageAbove", 0, 8000000, 20000000, 22000},
                      BitRateCase{"HighAverageAtTheBottom", 0, 8000000, 8800000, 22000},
                      BitRateCase{"HighAverageInside", 0, 8000000, 9000000, 22500}),
    testing::CaseName());

// Transport stream 1 carries the encoder's output: its start starts the capture and its stop
// stops it.
TEST_F(EncoderCaptureTest, TransportStreamStartAndStopDriveTheCapture) {
  DeviceStreamHooks& hooks = Context(*board_).StreamHooks;
  EXPECT_EQ(hooks.StreamStarting(PinKind::kTs1), STATUS_SUCCESS);
  EXPECT_TRUE(capture_->Started());
  hooks.StreamStopping(PinKind::kVideo);
  EXPECT_TRUE(capture_->Started());
  hooks.StreamStopping(PinKind::kTs1);
  EXPECT_FALSE(capture_->Started());
  Commands expected = StartCommands();
  expected.push_back(Cmd(0x82, {1, 0, 0}));
  EXPECT_EQ(Taken(), expected);
}

// An encoder that does not start its capture fails the transport stream's start before the
// stream takes its bandwidth: the stream would carry nothing. Once it answers, TS1 starts.
TEST_F(EncoderCaptureTest, TransportStreamDoesNotStartWithoutTheCapture) {
  DeviceContext& context = Context(*board_);
  testing::FakeStreamPin ts1(PinKind::kTs1);
  ASSERT_TRUE(context.Streams.AcquireStream(ts1));
  chip_->SetIgnoredCommand(0x81);
  EXPECT_EQ(context.Streams.StartStream(ts1), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(context.Streams.IsStreamRunning(PinKind::kTs1));
  EXPECT_FALSE(context.Engines.Ts1Engine->HasWorker());
  EXPECT_FALSE(capture_->Started());

  chip_->SetIgnoredCommand(std::nullopt);
  EXPECT_EQ(context.Streams.StartStream(ts1), STATUS_SUCCESS);
  EXPECT_TRUE(context.Streams.IsStreamRunning(PinKind::kTs1));
  EXPECT_TRUE(capture_->Started());
  EXPECT_EQ(context.Streams.StopStream(ts1), STATUS_SUCCESS);
  EXPECT_FALSE(capture_->Started());
  EXPECT_TRUE(context.Streams.ReleaseStream(ts1));
}

class CaptionSetUpTest : public testing::EncoderStickTest {};

// With "EnableSliceCC" the encoder's start-up has it insert the caption lines of 525-line
// video: lines 19 to 21 of both fields carry captions, lines 2 to 24 are told either way.
TEST_F(CaptionSetUpTest, NtscLinesAreSetUpBeforeTheFirstCommands) {
  testing::Board& board = AddEncoderStick();
  SetProfileValue(board, "EnableSliceCC", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  Commands expected = {Cmd(0x82, {1, 3, 4}),
                       Cmd(0xC8, {0x1BD00, 1, 4, 0x91559155, 0x206080C0, 6, 64})};
  for (std::uint32_t line = 2; line <= 24; ++line) {
    const std::uint32_t captions = line >= 19 && line <= 21 ? 1 : 0;
    expected.push_back(Cmd(0xB7, {line, captions}));
    expected.push_back(Cmd(0xB7, {line | 0x80000000, captions}));
  }
  expected.push_back(Cmd(0xBB, {2}));
  expected.push_back(Cmd(0xDC, {3, 1}));
  expected.push_back(Cmd(0xDC, {4, 1}));
  EXPECT_EQ(chip_->Commands(), expected);

  // 625-line video has no such captions.
  DeviceContext& context = Context(board);
  context.Analog.VideoDecoder->SetFormatType(0);
  const std::size_t mark = chip_->Commands().size();
  {
    std::lock_guard guard(context.Encoder->mutex());
    context.EncoderStartup->InitializeEncoder();
  }
  EXPECT_EQ(Since(chip_->Commands(), mark),
            (Commands{Cmd(0xBB, {2}), Cmd(0xDC, {3, 1}), Cmd(0xDC, {4, 1})}));
}

}  // namespace
}  // namespace tvb
