// The audio decoder and the program load against the virtual board's audio processor: the
// synthetic program from the virtual firmware directory loads and reports its version, the
// detected sound follows the tuner signal, and the settle wait follows the processor. Also the
// processor model's own rules for what it accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bridge/audio_firmware_loader.h"
#include "platform/kernel/firmware_file.h"
#include "sim/audio_program_image.h"
#include "tests/decoders/audio_decoder_fixture.h"

namespace tvb {
namespace {

using sim::AnalogConnector;
using sim::AnalogStandard;
using sim::AudioProgramImage;
using sim::SoundMode;
using RunState = BridgeRegisters::AudioRunState;

// Reads the whole image as raw bytes. If the file cannot be opened, the stream fails and the
// vector comes back empty.
std::vector<std::uint8_t> BuiltProgram() {
  std::ifstream file(FirmwareFile::Directory() + "/" + AudioProgramImage::kFileName,
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class AudioProcessorTest : public testing::AudioDecoderRig {
 protected:
  explicit AudioProcessorTest(sim::BoardDescription board = sim::DefaultBoard())
      : AudioDecoderRig(std::move(board)) {}

  // Loads through the rig's register access, using the transport's revision word, and stores the
  // program version in the decoder.
  NTSTATUS Load(AudioDecoder& decoder) {
    return LoadAudioFirmware(*registers_, transport_.RevisionWord(), decoder);
  }
  // Lets the processor settle after its last start.
  void Settle() { Clock::Delay(Timeout::RelativeMs(sim::AudioProcessorModel::kSettleMs)); }
  // Gives the tuner input a PAL B/G signal carrying the given sound, which the processor model
  // then reports through 0x804.
  void Tune(SoundMode sound) {
    inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kPalBg);
    inputs().SetSound(AnalogConnector::kTuner, sound);
  }
};

// The processor must receive exactly the file's bytes with none outside the load, and the I2C bus
// 0 must be released afterwards.
TEST_F(AudioProcessorTest, TheBuiltProgramLoadsAndReportsItsVersion) {
  const std::vector<std::uint8_t> program = BuiltProgram();
  ASSERT_EQ(AudioProgramImage::VersionOf(program), AudioProgramImage::kBuiltVersion);
  AudioDecoder& decoder = MakeAudioDecoder();
  EXPECT_EQ(Load(decoder), STATUS_SUCCESS);
  EXPECT_EQ(processor().ReceivedProgram(), program);
  EXPECT_EQ(processor().StrayBytes(), 0u);
  EXPECT_EQ(decoder.ProgramVersion(), AudioProgramImage::kBuiltVersion);
  // The TV sound set-up at the end of the load starts the processor.
  EXPECT_EQ(registers_->RunState(), RunState::kRunning);
  EXPECT_TRUE(processor().Running());
  EXPECT_FALSE(bridge_.i2c(0).BusHeld());
}

// Matches the Baseband row of SourceTest: the set-up at the end of the load leaves the run state
// halted.
TEST_F(AudioProcessorTest, ABasebandSourceLeavesTheLoadedProcessorHeld) {
  AudioDecoder& decoder = MakeAudioDecoder(AudioDecoder::kSourceBaseband);
  EXPECT_EQ(Load(decoder), STATUS_SUCCESS);
  EXPECT_EQ(decoder.ProgramVersion(), AudioProgramImage::kBuiltVersion);
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
  EXPECT_FALSE(processor().Running());
}

// Settling first keeps the early reads from reporting an unsettled processor. The reported values
// match the scripted TV rows above: mono 0x11, stereo 0x13, bilingual 0x71 and stereo with SAP
// 0x73. Removing the signal falls back to 0x11.
TEST_F(AudioProcessorTest, TheDetectedModesFollowTheTunerSignalsSound) {
  struct Case {
    SoundMode sound;
    std::uint32_t modes;
  };
  const Case cases[] = {{SoundMode::kMono, 0x11},
                        {SoundMode::kStereo, 0x13},
                        {SoundMode::kBilingual, 0x71},
                        {SoundMode::kStereoSap, 0x73}};
  AudioDecoder& decoder = MakeAudioDecoder();
  ASSERT_EQ(Load(decoder), STATUS_SUCCESS);
  Settle();
  for (const Case& c : cases) {
    Tune(c.sound);
    EXPECT_EQ(decoder.GetAudioStatus(), c.modes) << static_cast<int>(c.sound);
  }
  inputs().SetSignal(AnalogConnector::kTuner, std::nullopt);
  EXPECT_EQ(decoder.GetAudioStatus(), 0x11u);
}

// SetAudioStandard sets the restart mark, so RestartAfterChannelChange restarts the processor and
// the wait takes the long form. It must last at least the model's settle time, and less than 40 ms
// beyond it.
TEST_F(AudioProcessorTest, ARestartMakesTheWaitLastUntilTheProcessorHasSettled) {
  Tune(SoundMode::kStereo);
  AudioDecoder& decoder = MakeAudioDecoder();
  ASSERT_EQ(Load(decoder), STATUS_SUCCESS);
  decoder.SetAudioStandard(3);
  decoder.RestartAfterChannelChange();
  const std::int64_t start = Clock::Now();
  EXPECT_TRUE(decoder.WaitAudioReady());
  const std::int64_t waited_ms = (Clock::Now() - start) / kTicksPerMs;
  EXPECT_GE(waited_ms, sim::AudioProcessorModel::kSettleMs);
  EXPECT_LT(waited_ms, sim::AudioProcessorModel::kSettleMs + 40);
  EXPECT_EQ(decoder.GetAudioStatus(), 0x13u);
}

// SetSource restarts the processor without setting JustRestarted, so only five 20 ms polls run
// before the measurement decides.
TEST_F(AudioProcessorTest, WithoutARestartTheShortWaitFallsBackToTheMeasurement) {
  Tune(SoundMode::kMono);
  AudioDecoder& decoder = MakeAudioDecoder();
  ASSERT_EQ(Load(decoder), STATUS_SUCCESS);
  decoder.SetSource(AudioDecoder::kSourceTv);  // starts the processor again
  bridge_.trace().Clear();
  EXPECT_TRUE(decoder.WaitAudioReady());  // the measurement reads 0: no evidence against
  EXPECT_EQ(bridge_.trace().LinesStartingWith("sleep").size(), 5u);
}

// With a data write lost, the load must fail, no version may be recorded in the processor or the
// decoder, and a tuned stereo signal still reports only 0x11.
TEST_F(AudioProcessorTest, ADamagedProgramDoesNotRun) {
  const std::vector<std::uint8_t> program = BuiltProgram();
  // The first data write goes missing.
  bridge_.faults().Stall(
      [](const sim::RequestInfo& info) {
        return info.kind == sim::RequestKind::kVendor && info.request == 0 && info.index == 0x0802;
      },
      100);
  AudioDecoder& decoder = MakeAudioDecoder();
  EXPECT_EQ(Load(decoder), STATUS_UNSUCCESSFUL);
  EXPECT_LT(processor().ReceivedProgram().size(), program.size());
  EXPECT_FALSE(processor().ProgramVersion());
  EXPECT_EQ(decoder.ProgramVersion(), 0);
  Tune(SoundMode::kStereo);
  Settle();
  EXPECT_EQ(decoder.GetAudioStatus(), 0x11u);
}

// A dword written to 0x802 after the load counts as four stray bytes. Setting bit 0x20 of register
// 0x000 clears the upper half of 0x804 and the processor's program version.
TEST_F(AudioProcessorTest, BytesOutsideALoadAreLostAndANewLoadWipesTheVersion) {
  AudioDecoder& decoder = MakeAudioDecoder();
  ASSERT_EQ(Load(decoder), STATUS_SUCCESS);
  const std::uint8_t stray[] = {1, 2, 3, 4};
  ASSERT_EQ(registers_->WriteDword(0x802, 0x04030201), STATUS_SUCCESS);
  EXPECT_EQ(processor().StrayBytes(), sizeof stray);
  EXPECT_NE(core().Peek(0x804) >> 16, 0u);
  ASSERT_EQ(registers_->ModifyByte(0x000, 0x20, 0x20), STATUS_SUCCESS);
  EXPECT_EQ(core().Peek(0x804) >> 16, 0u);
  EXPECT_FALSE(processor().ProgramVersion());
}

class Revision0AudioProcessorTest : public AudioProcessorTest {
 protected:
  Revision0AudioProcessorTest() : AudioProcessorTest(testing::Revision0Board()) {}
};

// A revision 0 board must deliver the same bytes and version as the default board.
TEST_F(Revision0AudioProcessorTest, SeparateWritesLoadTheSameProgram) {
  AudioDecoder& decoder = MakeAudioDecoder();
  EXPECT_EQ(Load(decoder), STATUS_SUCCESS);
  EXPECT_EQ(processor().ReceivedProgram(), BuiltProgram());
  EXPECT_EQ(decoder.ProgramVersion(), AudioProgramImage::kBuiltVersion);
}

}  // namespace
}  // namespace tvb
