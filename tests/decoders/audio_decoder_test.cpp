// The audio decoder's programming sequences as decoded register traces: sample-rate converters,
// source paths, sound standards and modes, the detected modes, the settle wait and the restart
// after a channel change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/decoders/audio_decoder_fixture.h"
#include "tests/decoders/front_end_rig.h"

namespace tvb {
namespace {

using testing::CoreWrite;
using testing::Lines;
using RunState = BridgeRegisters::AudioRunState;

// Fixture for the cases that need the status register at 0x804 to read a fixed value, whatever the
// processor model would report.
class AudioDecoderTest : public testing::AudioDecoderRig {
 protected:
  // The status register reads `status` (the processor model's view is set aside).
  void ScriptStatus(std::uint32_t status) {
    // The hook reads the member each time 0x804 is read, so a later assignment to scripted_status_
    // changes every following read without installing the hook again; that is also why the
    // assignment may come after the hook.
    core().SetReadHook(0x804, [this](std::uint32_t) { return scripted_status_; });
    scripted_status_ = status;
  }
  std::uint32_t scripted_status_ = 0;
};

// Construction only stores its arguments and defaults, so the first register traffic comes from
// later calls. The restart mark is already set here, which is why a first
// RestartAfterChannelChange restarts a running processor.
TEST_F(AudioDecoderTest, CreationStoresTheDefaultsAndWritesNothing) {
  AudioDecoder& decoder = MakeAudioDecoder();
  EXPECT_TRUE(Operations().empty());
  EXPECT_EQ(decoder.OutputMode(), 4);
  EXPECT_EQ(decoder.ModeFlags(), AudioDecoder::kModeStereo);
  EXPECT_EQ(decoder.Source(), AudioDecoder::kSourceTv);
  EXPECT_EQ(decoder.Standard(), 1);
  EXPECT_EQ(decoder.SampleRate(), 48000u);
  EXPECT_EQ(decoder.ProgramVersion(), 0);
  EXPECT_TRUE(decoder.RestartPending());
  EXPECT_FALSE(decoder.JustRestarted());
}

// One sample rate with the complete, ordered list of writes SetSampleRate must produce for it.
struct RateCase {
  std::uint32_t rate;
  Lines writes;
};

class SampleRateTest : public testing::AudioDecoderRig,
                       public ::testing::WithParamInterface<RateCase> {};

// The trace is not cleared, so the comparison also proves that creation and SetSampleRate together
// issue only the converter writes, with no hold of 0x810 around them.
TEST_P(SampleRateTest, ProgramsTheConverters) {
  AudioDecoder& decoder = MakeAudioDecoder();
  decoder.SetSampleRate(GetParam().rate);
  EXPECT_EQ(Operations(), GetParam().writes);
  EXPECT_EQ(decoder.SampleRate(), GetParam().rate);
}

// Only 48000 also writes 0x8FC, with the same value as 0x8F8. The 22050 row expects an empty
// trace, which is how an unsupported rate shows. The name generator turns each rate into the
// test's suffix, for example 44100.
INSTANTIATE_TEST_SUITE_P(
    Rates, SampleRateTest,
    ::testing::Values(RateCase{32000,
                               {"core.w 0x8F8 = 0x08010000", "core.w 0x900 = 0x08020000",
                                "core.w 0x904 = 0x08020000", "core.w 0x90C = 0x08020000"}},
                      RateCase{44100,
                               {"core.w 0x8F8 = 0x080160CD", "core.w 0x900 = 0x08017385",
                                "core.w 0x904 = 0x08017385", "core.w 0x90C = 0x08017385"}},
                      RateCase{48000,
                               {"core.w 0x8F8 = 0x0801867C", "core.w 0x8FC = 0x0801867C",
                                "core.w 0x900 = 0x08014FAA", "core.w 0x904 = 0x08014FAA",
                                "core.w 0x90C = 0x08014FAA"}},
                      RateCase{22050, {}}),
    [](const auto& test) { return std::to_string(test.param.rate); });

// The run state is left as the rig creates it, so, unlike SourceTest, no 0x800 write follows the
// hold. The trace holds only the 0x810 hold (0x00 to 0x01), source 3's two path writes and the
// release back to 0x00. No converter writes appear, although SetSource re-issues them for known
// rates.
TEST_F(AudioDecoderTest, AnUnknownRateIsKeptAndLaterSourcesWriteNoConverters) {
  AudioDecoder& decoder = MakeAudioDecoder();
  decoder.SetSampleRate(22050);
  decoder.SetSource(3);
  EXPECT_EQ(Operations(), (Lines{
                              "core.rb 0x810 -> 0x00",
                              "core.wb 0x810 = 0x01",
                              "core.w 0x124 = 0x00000080",
                              "core.w 0x8D0 = 0x00000002",
                              "core.rb 0x810 -> 0x01",
                              "core.wb 0x810 = 0x00",
                          }));
  // The rejected rate is still the stored one, which is why later SetSource calls find no
  // converter values for it.
  EXPECT_EQ(decoder.SampleRate(), 22050u);
}

// Each source path from a running processor, at 32 kHz to keep the converter writes short.
struct SourceCase {
  const char* name;
  std::int32_t source;
  Lines path;  // between the hold and the end of the set-up
  // Run state expected afterwards: sources 0, 1 and 3 leave the processor halted, while I2s and Tv
  // end their path with 0x800 = 0x13000000 and leave it running.
  RunState after;
};

// Same four writes as the 32000 row of SampleRateTest; SetSource re-issues them first, ahead of
// the hold.
const Lines kConverters32k = {"core.w 0x8F8 = 0x08010000", "core.w 0x900 = 0x08020000",
                              "core.w 0x904 = 0x08020000", "core.w 0x90C = 0x08020000"};

class SourceTest : public testing::AudioDecoderRig,
                   public ::testing::WithParamInterface<SourceCase> {};

// Each source is expected to give its converter writes, then a hold that sets 0x810 to 1 and
// writes 0x800 = 0x03000000 because the processor is running, then its own path, and last the
// release of 0x810.
TEST_P(SourceTest, ProgramsThePathAroundAHold) {
  const SourceCase& c = GetParam();
  AudioDecoder& decoder = MakeAudioDecoder();
  decoder.SetSampleRate(32000);
  // Without a running processor the 0x800 hold write would not appear in the trace (compare the
  // 22050 case above).
  registers_->SetRunState(RunState::kRunning);
  // Clearing here keeps SetSampleRate's own converter writes out of the comparison, so the only
  // converter writes counted are the ones SetSource re-issues.
  bridge_.trace().Clear();
  decoder.SetSource(c.source);

  Lines expected = kConverters32k;
  expected.insert(expected.end(),
                  {"core.rb 0x810 -> 0x00", "core.wb 0x810 = 0x01", "core.w 0x800 = 0x03000000"});
  expected.insert(expected.end(), c.path.begin(), c.path.end());
  expected.insert(expected.end(), {"core.rb 0x810 -> 0x01", "core.wb 0x810 = 0x00"});
  EXPECT_EQ(Operations(), expected);
  EXPECT_EQ(registers_->RunState(), c.after);
  EXPECT_EQ(decoder.Source(), c.source);
}

// In the Tv row, 0x809 is byte 1 of the 0x808 dword. Writing 0x04 there makes the following dword
// read of 0x808 return 0x00000400, and the write keeps that byte and puts 0xF6, the code of the
// default standard 1, in the low byte, giving 0x4F6. Baseband and I2s change their registers by
// read-modify-write, so each write is preceded by a read of the same address.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceTest,
    ::testing::Values(SourceCase{"Source0", 0, {"core.w 0x8D0 = 0x1F011012"}, RunState::kHalted},
                      SourceCase{"Baseband",
                                 1,
                                 {"core.w 0x124 = 0x00000000", "core.r 0x91C -> 0x00000000",
                                  "core.w 0x91C = 0x01000000", "core.w 0x910 = 0x00000000",
                                  "core.w 0x8D0 = 0x00063073", "core.r 0x8D4 -> 0x00000000",
                                  "core.w 0x8D4 = 0x7FFF0000", "core.r 0x8DC -> 0x00000000",
                                  "core.w 0x8DC = 0x7FFF0000"},
                                 RunState::kHalted},
                      SourceCase{"Source3",
                                 3,
                                 {"core.w 0x124 = 0x00000080", "core.w 0x8D0 = 0x00000002"},
                                 RunState::kHalted},
                      SourceCase{"I2s",
                                 4,
                                 {"core.r 0x9C4 -> 0x00000000", "core.w 0x9C4 = 0x00000001",
                                  "core.r 0x81C -> 0x00000000", "core.w 0x81C = 0x57630000",
                                  "core.r 0x824 -> 0x00000000", "core.w 0x824 = 0x00C000C0",
                                  "core.r 0x8CC -> 0x00000000", "core.w 0x8CC = 0x00800000",
                                  "core.w 0x818 = 0x000031C0", "core.w 0x910 = 0x12B000C9",
                                  "core.w 0x124 = 0x00000003", "core.r 0x808 -> 0x00000000",
                                  "core.w 0x808 = 0x000004FA", "core.w 0x800 = 0x13000000",
                                  "core.r 0x488 -> 0x00000000", "core.w 0x488 = 0x00000000"},
                                 RunState::kRunning},
                      SourceCase{"Tv",
                                 2,
                                 {"core.w 0x910 = 0x12B000C9", "core.w 0x124 = 0x00000003",
                                  "core.w 0x8D0 = 0x1F063870", "core.rb 0x809 -> 0x00",
                                  "core.wb 0x809 = 0x04", "core.r 0x808 -> 0x00000400",
                                  "core.w 0x808 = 0x000004F6", "core.w 0x8D0 = 0x00063870",
                                  "core.w 0x800 = 0x13000000"},
                                 RunState::kRunning}),
    [](const auto& test) { return std::string(test.param.name); });

// Board type 6 with volume 20 on a halted processor. The low byte of the preset 0x8D4 value
// 0x12345678 is replaced by 20 (0x14), giving 0x12345614. 0x100 gains bit 17 and keeps its bit 0,
// giving 0x00020001.
TEST_F(AudioDecoderTest, TvSoundScalesTheVolumeAndSetsTheBoardBit) {
  board_.AudioVolume = 20;
  board_.BoardType = 6;
  core().Poke(0x8D4, 0x12345678);
  core().Poke(0x100, 0x00000001);
  AudioDecoder& decoder = MakeAudioDecoder();
  decoder.SetSampleRate(32000);
  registers_->SetRunState(RunState::kHalted);
  bridge_.trace().Clear();
  decoder.SetSource(AudioDecoder::kSourceTv);
  // DecoderWrites holds write lines only. Its first five entries are the four 32 kHz converter
  // writes and the hold's 0x810 = 0x01; there is no 0x800 hold write because the processor is
  // halted.
  const Lines writes = DecoderWrites();
  EXPECT_EQ(
      Lines(writes.begin() + 5, writes.end()),
      (Lines{"core.w 0x910 = 0x123000C9", "core.w 0x8D4 = 0x12345614", "core.w 0x124 = 0x00000003",
             "core.w 0x8D0 = 0x1F063870", "core.wb 0x809 = 0x04", "core.w 0x808 = 0x000004F6",
             "core.w 0x8D0 = 0x00063870", "core.w 0x800 = 0x13000000", "core.w 0x100 = 0x00020001",
             "core.wb 0x810 = 0x00"}));
  EXPECT_EQ(registers_->RunState(), RunState::kRunning);
}

// On board type 3, I2s keeps the upper bits of 0x808 (0xABCDE123 becomes 0xABCDE4F9) and puts 0xF9
// in the low byte, where the default board's I2s row writes 0xFA. 0x100 gains the same bit 17 as
// the board-6 TV case.
TEST_F(AudioDecoderTest, I2sOnTheTunerPathBoardsTakesTheirOutputCode) {
  board_.BoardType = 3;
  core().Poke(0x808, 0xABCDE123);
  core().Poke(0x488, 0xFFFFFFFF);
  AudioDecoder& decoder = MakeAudioDecoder();
  decoder.SetSource(AudioDecoder::kSourceI2s);
  EXPECT_EQ(core().Peek(0x808), 0xABCDE4F9u);
  EXPECT_EQ(core().Peek(0x488), 0xAFF000C0u);
  EXPECT_EQ(core().Peek(0x100), 0x00020000u);
}

// SetAudioStandard on the TV sound path: the mode first, then 0x808's low byte.
struct StandardCase {
  std::int32_t standard;
  // Byte expected in the low byte of 0x808 for that standard.
  std::uint8_t code;
};

class AudioStandardTest : public testing::AudioDecoderRig,
                          public ::testing::WithParamInterface<StandardCase> {};

// 0x809 starts as 0x56. The mode byte write replaces its low nibble with the default output mode 4
// (0x54) before the dword write puts the standard's code in the low byte. The standard call also
// keeps a restart pending.
TEST_P(AudioStandardTest, WritesTheStandardsCode) {
  AudioDecoder& decoder = MakeAudioDecoder();
  core().Poke(0x808, 0x12345600);
  decoder.SetAudioStandard(GetParam().standard);
  EXPECT_EQ(DecoderWrites(),
            (Lines{"core.wb 0x809 = 0x54", CoreWrite(0x808, 0x12345400u | GetParam().code)}));
  EXPECT_EQ(decoder.Standard(), GetParam().standard);
  EXPECT_TRUE(decoder.RestartPending());
}

// Standards 3, 4 and 6 share 0xFF. Standard 0 is written like standard 1.
INSTANTIATE_TEST_SUITE_P(Standards, AudioStandardTest,
                         ::testing::Values(StandardCase{1, 0xF6}, StandardCase{2, 0xF7},
                                           StandardCase{3, 0xFF}, StandardCase{4, 0xFF},
                                           StandardCase{5, 0xF5}, StandardCase{6, 0xFF},
                                           StandardCase{7, 0xF8}, StandardCase{0, 0xF6}),
                         [](const auto& test) { return std::to_string(test.param.standard); });

// The restart call takes the mark set at creation. With the processor not running, it adds nothing
// to the trace, so the empty trace covers both calls. The assertion then shows that
// SetAudioStandard sets the mark again even though the baseband source makes it write nothing.
TEST_F(AudioDecoderTest, AStandardOnTheBasebandSourceWritesNothingButMarksARestart) {
  AudioDecoder& decoder = MakeAudioDecoder(AudioDecoder::kSourceBaseband);
  decoder.RestartAfterChannelChange();  // takes the creation's mark
  ASSERT_FALSE(decoder.RestartPending());
  decoder.SetAudioStandard(3);
  EXPECT_TRUE(Operations().empty());
  EXPECT_TRUE(decoder.RestartPending());
  EXPECT_EQ(decoder.Standard(), 3);
}

// SetAudioMode: the flags give the output mode in the low nibble of 0x809.
struct ModeCase {
  const char* name;
  std::uint32_t flags;
  bool second_language;  // bit 2 of 0x804
  // Value expected in the low nibble of 0x809 and back from OutputMode.
  std::int32_t output;
};

class AudioModeTest : public testing::AudioDecoderRig,
                      public ::testing::WithParamInterface<ModeCase> {};

// 0x809 starts as 0xA7. Only its low nibble may change, so the expected 0x808 value keeps the high
// nibble 0xA and the zero low byte, for example 0xA700 for LanguageC without the status bit.
TEST_P(AudioModeTest, WritesTheOutputMode) {
  const ModeCase& c = GetParam();
  AudioDecoder& decoder = MakeAudioDecoder();
  core().Poke(0x808, 0x0000A700);
  core().Poke(0x804, c.second_language ? 0x4 : 0x0);
  decoder.SetAudioMode(c.flags);
  EXPECT_EQ(core().Peek(0x808), 0x0000A000u | static_cast<std::uint32_t>(c.output) << 8);
  EXPECT_EQ(decoder.OutputMode(), c.output);
  EXPECT_EQ(decoder.ModeFlags(), c.flags);
}

// The stereo bit wins over language B (0x22 and 0x02 both give 4). Language C depends on status
// bit 2: it gives 2 with the bit set and 7 without it. Language A gives 0 even with the bit set.
// ModeFlags returns the flags as passed.
INSTANTIATE_TEST_SUITE_P(Modes, AudioModeTest,
                         ::testing::Values(ModeCase{"StereoAndLanguageB", 0x22, false, 4},
                                           ModeCase{"Stereo", 0x02, false, 4},
                                           ModeCase{"LanguageB", 0x20, false, 1},
                                           ModeCase{"LanguageCDual", 0x40, true, 2},
                                           ModeCase{"LanguageC", 0x40, false, 7},
                                           ModeCase{"Mono", 0x01, false, 0},
                                           ModeCase{"LanguageA", 0x10, true, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// The status read comes between the byte read and the byte write of 0x809, so the mode is chosen
// after the current byte is fetched; here bit 2 set gives 0x02.
TEST_F(AudioDecoderTest, LanguageCReadsTheStatusBetweenTheModeByteAccesses) {
  AudioDecoder& decoder = MakeAudioDecoder();
  core().Poke(0x804, 0x4);
  decoder.SetAudioMode(AudioDecoder::kModeLanguageC);
  EXPECT_EQ(Operations(),
            (Lines{"core.rb 0x809 -> 0x00", "core.r 0x804 -> 0x00000004", "core.wb 0x809 = 0x02"}));
}

// GetAudioStatus from the status register's last of five reads.
struct StatusCase {
  const char* name;
  std::int32_t source;
  std::int32_t standard;
  std::uint32_t status;
  // Value GetAudioStatus must return.
  std::uint32_t modes;
};

class AudioStatusTest : public testing::AudioDecoderRig,
                        public ::testing::WithParamInterface<StatusCase> {};

// The standard is set before the hook, because the result depends on it as well as on the status;
// the hook then answers every read of 0x804 with the case's value.
TEST_P(AudioStatusTest, ReportsTheAvailableModes) {
  const StatusCase& c = GetParam();
  AudioDecoder& decoder = MakeAudioDecoder(c.source);
  decoder.SetAudioStandard(c.standard);
  core().SetReadHook(0x804, [&c](std::uint32_t) { return c.status; });
  EXPECT_EQ(decoder.GetAudioStatus(), c.modes);
}

// On the TV path, 0x0E01 gives 0x13, 0x0E04 gives 0x71 and 0x0E00 gives 0x11. Status 0xFF15
// reports only 0x11, although its low bits include those of the stereo and dual rows. Status 0x13
// gives 0x73 under standard 3, but 0x12 under standard 0 gives 0x31. Source 0 reads like TV, while
// sources 1, 3 and 4 report 0x12 whatever the status.
INSTANTIATE_TEST_SUITE_P(Statuses, AudioStatusTest,
                         ::testing::Values(StatusCase{"NoCarrier", 2, 1, 0x0000FF15, 0x11},
                                           StatusCase{"DualAndStereo", 2, 3, 0x00000013, 0x73},
                                           StatusCase{"DualWithoutAStandard", 2, 0, 0x00000012,
                                                      0x31},
                                           StatusCase{"Stereo", 2, 1, 0x00000E01, 0x13},
                                           StatusCase{"SecondLanguage", 2, 1, 0x00000E04, 0x71},
                                           StatusCase{"Mono", 2, 1, 0x00000E00, 0x11},
                                           StatusCase{"Source0", 0, 1, 0x00000E01, 0x13},
                                           StatusCase{"Baseband", 1, 1, 0x0000FF00, 0x12},
                                           StatusCase{"Source3", 3, 1, 0x0000FF00, 0x12},
                                           StatusCase{"I2s", 4, 1, 0x0000FF00, 0x12}),
                         [](const auto& test) { return std::string(test.param.name); });

// Five reads of 0x804 with four 100 ms pauses between them, so the call takes about 400 ms; the
// mode comes from the last read.
TEST_F(AudioDecoderTest, StatusReadsFiveTimesWithPauses) {
  AudioDecoder& decoder = MakeAudioDecoder();
  bridge_.trace().Clear();
  decoder.GetAudioStatus();
  EXPECT_EQ(Operations(),
            (Lines{"core.r 0x804 -> 0x00000000", "sleep 100ms", "core.r 0x804 -> 0x00000000",
                   "sleep 100ms", "core.r 0x804 -> 0x00000000", "sleep 100ms",
                   "core.r 0x804 -> 0x00000000", "sleep 100ms", "core.r 0x804 -> 0x00000000"}));
}

// The I2s source returns 0x12 without touching any register.
TEST_F(AudioDecoderTest, OtherSourcesReportWithoutReading) {
  AudioDecoder& decoder = MakeAudioDecoder(AudioDecoder::kSourceI2s);
  EXPECT_EQ(decoder.GetAudioStatus(), 0x12u);
  EXPECT_TRUE(Operations().empty());
}

// WaitAudioReady: the polls of 0x804, then the measurement at 0x9C8.
class WaitAudioReadyTest : public AudioDecoderTest {
 protected:
  // Counts exact matches over the whole trace, so the checks below ignore the order in which polls
  // and sleeps interleave.
  std::size_t Count(const std::string& line) {
    const Lines all = Operations();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
};

// A first read of 0xE00 counts as settled: no sleep follows and 0x9C8 is never read.
TEST_F(WaitAudioReadyTest, ASettledFirstReadIsReadyAtOnce) {
  AudioDecoder& decoder = MakeAudioDecoder();
  ScriptStatus(0x00000E00);
  EXPECT_TRUE(decoder.WaitAudioReady());
  EXPECT_EQ(Operations(), (Lines{"core.r 0x804 -> 0x00000E00"}));
}

// The hook returns 0xE00 on the third read: two zero reads with a 20 ms sleep after each, then
// ready, without reading the measurement.
TEST_F(WaitAudioReadyTest, SettlingDuringThePollsIsReady) {
  AudioDecoder& decoder = MakeAudioDecoder();
  int reads = 0;
  core().SetReadHook(0x804, [&reads](std::uint32_t) { return ++reads == 3 ? 0xE00u : 0u; });
  EXPECT_TRUE(decoder.WaitAudioReady());
  EXPECT_EQ(Count("core.r 0x804 -> 0x00000000"), 2u);
  EXPECT_EQ(Count("sleep 20ms"), 2u);
  EXPECT_EQ(Count("core.r 0x9C8 -> 0x00000000"), 0u);
}

// The initial read plus five polls gives six zero reads and five 20 ms sleeps. The measurement
// register is then read ten times; 0x3000 lies inside the not-ready range shown in
// TheMeasurementWindow, so the result is false.
TEST_F(WaitAudioReadyTest, WithoutARestartFivePollsThenTheMeasurement) {
  AudioDecoder& decoder = MakeAudioDecoder();
  ScriptStatus(0);
  core().Poke(0x9C8, 0x3000);
  EXPECT_FALSE(decoder.WaitAudioReady());
  EXPECT_EQ(Count("core.r 0x804 -> 0x00000000"), 6u);
  EXPECT_EQ(Count("sleep 20ms"), 5u);
  EXPECT_EQ(Count("core.r 0x9C8 -> 0x00003000"), 10u);
}

// The run state is set to running so the restart actually writes 0x800. The trace is cleared
// afterwards so only the wait's accesses are counted. Twenty 20 ms sleeps make about 400 ms, with
// 21 reads.
TEST_F(WaitAudioReadyTest, AfterARestartTwentyPollsOfAbout400Ms) {
  AudioDecoder& decoder = MakeAudioDecoder();
  registers_->SetRunState(RunState::kRunning);
  decoder.RestartAfterChannelChange();
  ScriptStatus(0);
  bridge_.trace().Clear();
  EXPECT_TRUE(decoder.JustRestarted());
  core().Poke(0x9C8, 0xE500);
  EXPECT_FALSE(decoder.WaitAudioReady());
  EXPECT_EQ(Count("core.r 0x804 -> 0x00000000"), 21u);
  EXPECT_EQ(Count("sleep 20ms"), 20u);
  EXPECT_EQ(Count("core.r 0x9C8 -> 0x0000E500"), 10u);
  // The long wait consumes JustRestarted, so the next call falls back to the five-poll wait.
  EXPECT_FALSE(decoder.JustRestarted());
  // The long wait was taken: the next one is short again.
  bridge_.trace().Clear();
  decoder.WaitAudioReady();
  EXPECT_EQ(Count("sleep 20ms"), 5u);
}

// With the status stuck at 0, the result comes from the measurement alone. The cases pin the
// edges: 0x2AFF is ready but 0x2B00 is not, and 0xE500 is not ready but 0xE501 is. No restart is
// pending, so each call runs the short wait.
TEST_F(WaitAudioReadyTest, TheMeasurementWindow) {
  struct Case {
    std::uint32_t measurement;
    bool ready;
  };
  const Case cases[] = {{0x0000, true},  {0x2AFF, true}, {0x2B00, false},
                        {0xE500, false}, {0xE501, true}, {0xFFFF, true}};
  AudioDecoder& decoder = MakeAudioDecoder();
  ScriptStatus(0);
  for (const Case& c : cases) {
    core().Poke(0x9C8, c.measurement);
    EXPECT_EQ(decoder.WaitAudioReady(), c.ready) << std::hex << c.measurement;
  }
}

// The mark set at creation lets the first call restart a running processor with 0x800 = 0x03000000
// then 0x13000000. The call clears the mark and sets JustRestarted, and the second call, unmarked,
// touches nothing.
TEST_F(AudioDecoderTest, RestartAfterAChannelChangeOnlyWhenMarked) {
  AudioDecoder& decoder = MakeAudioDecoder();
  registers_->SetRunState(RunState::kRunning);
  decoder.RestartAfterChannelChange();
  EXPECT_EQ(Operations(), (Lines{"core.w 0x800 = 0x03000000", "core.w 0x800 = 0x13000000"}));
  EXPECT_FALSE(decoder.RestartPending());
  EXPECT_TRUE(decoder.JustRestarted());
  EXPECT_EQ(registers_->RunState(), RunState::kRunning);

  bridge_.trace().Clear();
  decoder.RestartAfterChannelChange();
  EXPECT_TRUE(Operations().empty());
}

}  // namespace
}  // namespace tvb
