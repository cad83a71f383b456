// Reception follows the air: the tuner chip, programmed with the driver's byte sequences, and
// the IF demodulator's registers decide which station the video decoder sees and which
// multiplex reaches a demodulator.
#include "sim/reception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/air_file.h"
#include "sim/analog_signal_generator.h"
#include "sim/board_layouts.h"
#include "sim/transport_stream_generator.h"
#include "sim/video_decoder_model.h"
#include "sim/virtual_bridge.h"
#include "tests/sim/bt656_reader.h"
#include "tests/sim/tuner_bus.h"
#include "tests/sim/wave_file.h"

namespace tvb::sim::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kAir[] =
    "analog = 67.25 MHz\nstandard = NTSC-M\nstation = KEST\nchannel = 4\n"
    "analog = 175.25 MHz\nstandard = PAL-B/G\nstation = ZWEI\nchannel = 5\n"
    "analog = 543.25 MHz\nstandard = SECAM-L\nstation = LYON\nchannel = 30\n"
    "analog = 211.25 MHz\nstandard = NTSC-M\nstation = WEAK\nlevel = 10\n"
    "analog = 55.25 MHz\nstandard = NTSC-M\nstation = QUIET\nchannel = 2\ncaptions = no\n"
    "fm = 88.8 MHz\nstation = Radio\n"
    "multiplex = 183 MHz\ndelivery = 8-VSB\nstation = VSB\n"
    "multiplex = 514 MHz\ndelivery = DVB-T\nbandwidth = 8\nstation = DVBT\n";

std::shared_ptr<const Air> TestAir() {
  std::string error;
  std::optional<Air> air = AirFile::Parse(kAir, ".", &error);
  EXPECT_TRUE(air) << error;
  return std::make_shared<const Air>(air.value_or(Air{}));
}

// The IF demodulator's registers as the driver's standard and IF set-up leave them.
struct IfSetting {
  std::uint32_t control;  // 0x33C
  std::uint32_t vision;   // 0x32C
};
constexpr IfSetting kNtsc = {0x0A003F10, 0x04000800};
constexpr IfSetting kPalBg = {0x0A013F11, 0x72500800};
constexpr IfSetting kSecam = {0x0A023F11, 0xF4000000};
constexpr IfSetting kSecamL = {0x0A023F11, 0xF2560000};
constexpr IfSetting kRadio = {0x4A08FFF0, 0};
constexpr IfSetting kOff = {0x8A003F10, 0x04000800};

void SetIfPath(RegisterFile& av_core, IfSetting setting, std::uint32_t if_hz, bool inverted) {
  av_core.Poke(0x32C, setting.vision);
  av_core.Poke(0x33C, setting.control | (inverted ? 1u << 21 : 0));
  av_core.Poke(0x300, static_cast<std::uint32_t>((std::uint64_t{if_hz} << 28) / 50'000'000));
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.what;
}

class ReceptionTest : public ::testing::Test {
 protected:
  ReceptionTest() {
    reception_.SetAir(TestAir());
    reception_.SetTuner(chip_.get());
  }

  void UseChip(int kind) {
    chip_ = PairTableTunerChip::Make(kind);
    reception_.SetTuner(chip_.get());
  }

  // The chip's set-up after a soft reset, then the RF table for `rf`.
  void Tune(const std::vector<Pair>& setup, std::uint32_t rf, std::uint32_t bandwidth_mhz,
            std::uint8_t tune_code) {
    SoftReset(*chip_);
    WritePairs(*chip_, setup);
    WritePair(*chip_, {0x01, 0x01});
    ProgramRf(*chip_, rf, bandwidth_mhz, tune_code);
  }

  std::string Received() const {
    const std::optional<AnalogStation> station = reception_.ReceivedStation();
    return station ? station->name : "";
  }

  RegisterFile av_core_{2, 4};
  RegisterFile afe_{2, 1};
  AnalogInputs inputs_;
  VideoDecoderModel decoder_{av_core_, afe_, inputs_};
  Reception reception_{av_core_, inputs_};
  std::unique_ptr<PairTableTunerChip> chip_ = PairTableTunerChip::Make(3);
};

// Kind 3 as the driver sets it for a TV standard group: analog path, IF 5 MHz, sound trap.
std::vector<Pair> Kind3Analog(std::uint8_t trap) {
  return {{0x00, 0x03}, {0x02, 0x14}, {0x0A, trap}};
}

struct AnalogCase {
  const char* what;
  std::uint32_t carrier;  // the picture carrier the driver is asked to tune
  std::uint32_t offset;   // what kind 3 adds for the group
  std::uint32_t bandwidth_mhz;
  std::uint8_t tune_code;
  std::uint8_t trap;
  IfSetting if_setting;
  std::uint32_t if_hz;
  bool inverted;
  const char* station;  // "" for none
};

const AnalogCase kAnalogCases[] = {
    {"OnChannel4", 67'250'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 8'000'000, false, "KEST"},
    {"OneChannelDown", 61'250'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 8'000'000, false, ""},
    {"HalfAMegahertzOff", 67'750'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 8'000'000, false, ""},
    {"IfSetForPalBg", 67'250'000, 1'750'000, 6, 0x20, 0x01, kPalBg, 4'900'000, false, ""},
    {"IfDemodulatorOff", 67'250'000, 1'750'000, 6, 0x20, 0x01, kOff, 8'000'000, false, ""},
    {"IfExpectsInvertedSpectrum", 67'250'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 8'000'000, true, ""},
    {"IfPllNotSet", 67'250'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 0, false, ""},
    {"SoundTrapForBg", 67'250'000, 1'750'000, 6, 0x20, 0x21, kNtsc, 8'000'000, false, ""},
    {"EightMegahertzFilter", 67'250'000, 1'750'000, 8, 0x20, 0x01, kNtsc, 8'000'000, false, ""},
    {"PalBgOnE5", 175'250'000, 2'750'000, 8, 0x21, 0x21, kPalBg, 4'900'000, false, "ZWEI"},
    {"PalBgWithTheNtscIf", 175'250'000, 2'750'000, 8, 0x21, 0x21, kNtsc, 8'000'000, false, ""},
    {"SecamLWithThePositiveDetector", 543'250'000, 2'550'000, 8, 0x23, 0x41, kSecamL, 4'300'000,
     false, "LYON"},
    {"SecamLWithANegativeDetector", 543'250'000, 2'550'000, 8, 0x23, 0x41, kSecam, 4'300'000, false,
     ""},
    {"BelowTheTunersSensitivity", 211'250'000, 1'750'000, 6, 0x20, 0x01, kNtsc, 8'000'000, false,
     ""},
};

class AnalogReceptionTest : public ReceptionTest,
                            public ::testing::WithParamInterface<AnalogCase> {};

TEST_P(AnalogReceptionTest, TheDecoderSeesTheStationOnlyWhenTunerAndIfPathMatchIt) {
  const AnalogCase& c = GetParam();
  SetIfPath(av_core_, c.if_setting, c.if_hz, c.inverted);
  Tune(Kind3Analog(c.trap), c.carrier + c.offset, c.bandwidth_mhz, c.tune_code);
  EXPECT_EQ(Received(), c.station);

  const std::uint32_t status = decoder_.Status();
  const bool locked = std::string(c.station).empty() == false;
  EXPECT_EQ((status & VideoDecoderModel::kSyncPresent) != 0, locked) << std::hex << status;
  EXPECT_EQ(decoder_.InputSignal().has_value(), locked);
  EXPECT_EQ(reception_.ReceivedFmStation(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalogReceptionTest, ::testing::ValuesIn(kAnalogCases),
                         CaseName<AnalogCase>);

TEST_F(ReceptionTest, NothingIsReceivedInStandbyWithTheLatchLowOrWithoutTunerOrAir) {
  SetIfPath(av_core_, kNtsc, 8'000'000, false);
  Tune(Kind3Analog(0x01), 69'000'000, 6, 0x20);
  ASSERT_EQ(Received(), "KEST");
  WritePair(*chip_, {0x12, 0x00});  // the latch low, as while the driver retunes
  EXPECT_EQ(Received(), "");
  WritePair(*chip_, {0x12, 0x01});
  ASSERT_EQ(Received(), "KEST");
  WritePairs(*chip_, {{0x01, 0x00}, {0x12, 0x00}});  // standby
  EXPECT_EQ(Received(), "");

  Tune(Kind3Analog(0x01), 69'000'000, 6, 0x20);
  reception_.SetAir(nullptr);
  EXPECT_EQ(Received(), "");
  reception_.SetAir(TestAir());
  reception_.SetTuner(nullptr);
  EXPECT_EQ(Received(), "");
}

TEST_F(ReceptionTest, ASignalSetOnTheTunerConnectorStandsForReception) {
  inputs_.SetSignal(AnalogConnector::kTuner, AnalogStandard::kPalI);
  SetIfPath(av_core_, kNtsc, 8'000'000, false);
  EXPECT_EQ(decoder_.InputSignal(), AnalogStandard::kPalI);
  inputs_.SetSignal(AnalogConnector::kTuner, std::nullopt);
  EXPECT_EQ(decoder_.InputSignal(), std::nullopt);
}

TEST_F(ReceptionTest, TheRadioPathTakesTheFmCarrierBelowTheProgrammedFrequency) {
  UseChip(2);
  SetIfPath(av_core_, kRadio, 7'000'000, false);
  const std::vector<Pair> radio = {{0x02, 0x01}, {0x07, 0x14}};
  // Kind 2 adds 1.85 MHz and, for tune code 0x20, another 300 kHz.
  Tune(radio, 88'800'000 + 2'150'000, 6, 0x20);
  const std::optional<FmStation> station = reception_.ReceivedFmStation();
  ASSERT_TRUE(station);
  EXPECT_EQ(station->name, "Radio");
  EXPECT_EQ(Received(), "");  // no picture on the radio
  EXPECT_EQ(decoder_.Status() & VideoDecoderModel::kSyncPresent, 0u);

  Tune(radio, 89'000'000 + 2'150'000, 6, 0x20);  // one 200 kHz step off
  EXPECT_EQ(reception_.ReceivedFmStation(), std::nullopt);
  Tune(radio, 88'800'000 + 2'150'000, 6, 0x20);
  SetIfPath(av_core_, kNtsc, 8'000'000, false);  // the IF demodulator set for TV
  EXPECT_EQ(reception_.ReceivedFmStation(), std::nullopt);
}

struct DigitalCase {
  const char* what;
  int kind;
  std::vector<Pair> setup;
  std::uint32_t rf;  // the channel frequency plus the driver's offset
  std::uint32_t bandwidth_mhz;
  std::uint8_t tune_code;
  Delivery delivery;  // what the demodulator looks for
  const char* multiplex;
};

const DigitalCase kDigitalCases[] = {
    // Kind 6, front-end type 6: channel frequency 181.25 MHz + 1.75 MHz, the 6 MHz filter.
    {"Kind6VsbOnChannel8",
     6,
     {{0x00, 0x11}, {0x02, 0x36}},
     183'000'000,
     6,
     2,
     Delivery::kVsb8,
     "VSB"},
    {"Kind6LookingForQam",
     6,
     {{0x00, 0x11}, {0x02, 0x36}},
     183'000'000,
     6,
     2,
     Delivery::kQam256,
     ""},
    {"Kind6OneChannelUp", 6, {{0x00, 0x11}, {0x02, 0x36}}, 189'000'000, 6, 2, Delivery::kVsb8, ""},
    // Kind 3, front-end type 2: the centre minus 200 kHz.
    {"Kind3DvbT", 3, {{0x00, 0x10}, {0x02, 0x23}}, 513'800'000, 8, 1, Delivery::kDvbT, "DVBT"},
    {"Kind3DvbTThroughA7MHzFilter",
     3,
     {{0x00, 0x10}, {0x02, 0x23}},
     513'800'000,
     7,
     1,
     Delivery::kDvbT,
     ""},
    {"Kind3DvbTOnTheAnalogPath",
     3,
     {{0x00, 0x03}, {0x02, 0x14}},
     513'800'000,
     8,
     0x21,
     Delivery::kDvbT,
     ""},
    {"Kind3NextChannel", 3, {{0x00, 0x10}, {0x02, 0x23}}, 521'800'000, 8, 1, Delivery::kDvbT, ""},
    // Kind 4 has one set-up for all paths: only frequency and filter count.
    {"Kind4DvbT", 4, {{0x02, 0x23}}, 514'000'000, 8, 0x10, Delivery::kDvbT, "DVBT"},
};

class DigitalReceptionTest : public ReceptionTest,
                             public ::testing::WithParamInterface<DigitalCase> {};

TEST_P(DigitalReceptionTest, TheDemodulatorFindsTheMultiplexAtTheTunedFrequency) {
  const DigitalCase& c = GetParam();
  UseChip(c.kind);
  Tune(c.setup, c.rf, c.bandwidth_mhz, c.tune_code);
  const std::optional<Multiplex> multiplex = reception_.ReceivedMultiplex(c.delivery);
  EXPECT_EQ(multiplex ? multiplex->name : "", c.multiplex);
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitalReceptionTest, ::testing::ValuesIn(kDigitalCases),
                         CaseName<DigitalCase>);

TEST_F(ReceptionTest, AMultiplexSendsItsGeneratedStreamOrTheGivenFile) {
  Multiplex multiplex;
  multiplex.services = 2;
  std::string error;
  std::unique_ptr<TransportStreamSource> stream = reception_.OpenTransportStream(multiplex, &error);
  ASSERT_TRUE(stream) << error;
  std::array<std::uint8_t, TransportStreamSource::kPacketSize> packet{};
  std::vector<std::uint32_t> services;
  for (int i = 0; i < 32; ++i) {
    stream->NextPacket(packet);
    if (auto count = TransportStreamGenerator::CountOf(packet)) services.push_back(count->service);
  }
  EXPECT_NE(std::find(services.begin(), services.end(), 2u), services.end());

  const std::string path = ::testing::TempDir() + "tvb_reception_test.ts";
  std::ofstream(path, std::ios::binary) << std::string(188, '\x47');
  reception_.SetTransportStreamFile(path);
  stream = reception_.OpenTransportStream(multiplex, &error);
  ASSERT_TRUE(stream) << error;
  stream->NextPacket(packet);
  EXPECT_EQ(packet[1], 0x47);

  reception_.SetTransportStreamFile(path + ".absent");
  EXPECT_FALSE(reception_.OpenTransportStream(multiplex, &error));
  EXPECT_EQ(error, path + ".absent: cannot be read");
}

// The whole board: the chip on the tuner port, written through the bridge's I2C master as the
// driver's requests arrive, and the decoder's status register as the driver reads it.
TEST(BoardReceptionTest, TheBridgesDecoderLocksToTheStationTheFittedTunerTakes) {
  VirtualBridge bridge;
  PairTableTunerChip* chip = bridge.FitTuner(2, 2);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(bridge.FitTuner(5, 2), nullptr);
  bridge.reception().SetAir(TestAir());
  I2cMaster& port = bridge.i2c(2);
  const auto write = [&port](Pair pair) {
    const std::uint8_t bytes[] = {pair.reg, pair.value};
    ASSERT_TRUE(port.Write(PairTableTunerChip::kAddress, {}, bytes, {}));
  };
  // Kind 2, NTSC-M on channel 4: the analog table's output register and path, then the RF
  // table for 67.25 + 1.3 + 0.3 MHz.
  const std::uint16_t n = FrequencyCode(68'850'000);
  for (const Pair pair :
       {Pair{0x01, 0x00}, Pair{0x10, 0x00}, Pair{0x02, 0x14}, Pair{0x07, 0x14}, Pair{0x01, 0x01},
        Pair{0x0D, 0x49}, Pair{0x0E, static_cast<std::uint8_t>(n & 0xFF)},
        Pair{0x0F, static_cast<std::uint8_t>(n >> 8)}, Pair{0x10, 0x01}}) {
    write(pair);
  }
  RegisterFile& av_core = bridge.blocks().av_core();
  SetIfPath(av_core, kNtsc, 11'400'000, true);  // kind 2's TV IF is inverted
  EXPECT_EQ(bridge.reception().ReceivedStation().value_or(AnalogStation{}).name, "KEST");
  EXPECT_EQ(bridge.blocks().video_decoder().InputSignal(), AnalogStandard::kNtscM);
  EXPECT_NE(bridge.blocks().video_decoder().Status() & VideoDecoderModel::kFieldLock, 0u);

  SetIfPath(av_core, kNtsc, 11'400'000, false);
  EXPECT_EQ(bridge.blocks().video_decoder().Status(), 0u);
}

// The fields the bridge sends while the decoder takes the tuner: each station's own test
// pattern (its channel number differs), and captions only from stations that send them.
TEST(BoardReceptionTest, TheTunerInputShowsTheReceivedStationsPictureAndCaptions) {
  VirtualBridge bridge;
  PairTableTunerChip* chip = bridge.FitTuner(3, 2);
  bridge.reception().SetAir(TestAir());
  RegisterFile& av_core = bridge.blocks().av_core();
  SetIfPath(av_core, kNtsc, 8'000'000, false);
  AnalogSignalGenerator& signal = bridge.analog_signal();
  const auto field = [&signal](AnalogSignalGenerator::Stream stream) {
    std::vector<std::uint8_t> bytes;
    signal.BuildField(stream, 0, signal.Clock(), bytes);
    return bytes;
  };
  const auto tune = [chip](std::uint32_t carrier) {
    SoftReset(*chip);
    WritePairs(*chip, Kind3Analog(0x01));
    WritePair(*chip, {0x01, 0x01});
    ProgramRf(*chip, carrier + 1'750'000, 6, 0x20);
  };

  const std::vector<std::uint8_t> black = field(AnalogSignalGenerator::Stream::kVideo);
  const std::vector<std::uint8_t> blank_vbi = field(AnalogSignalGenerator::Stream::kVbi);
  tune(67'250'000);
  const std::vector<std::uint8_t> channel_4 = field(AnalogSignalGenerator::Stream::kVideo);
  EXPECT_NE(field(AnalogSignalGenerator::Stream::kVbi), blank_vbi);  // captions
  // The station's own: after "KEST" (frames 6 and 7) frame 8 places the programme line.
  std::vector<std::uint8_t> ancillary;
  signal.BuildField(AnalogSignalGenerator::Stream::kAncillary, 16, signal.Clock(), ancillary);
  std::optional<std::array<std::uint8_t, 2>> caption;
  for (const CodedRegion& region : ReadBt656(ancillary)) {
    for (const AncillaryPacket& packet : region.packets) {
      if (packet.did == 0x91) caption = std::array{packet.user[2], packet.user[3]};
    }
  }
  EXPECT_EQ(caption, (std::array<std::uint8_t, 2>{0x94, 0xF4}));  // row 15, indent 8
  tune(55'250'000);
  ASSERT_EQ(bridge.reception().ReceivedStation().value_or(AnalogStation{}).name, "QUIET");
  const std::vector<std::uint8_t> channel_2 = field(AnalogSignalGenerator::Stream::kVideo);
  EXPECT_EQ(field(AnalogSignalGenerator::Stream::kVbi), blank_vbi);  // no captions
  EXPECT_NE(channel_4, black);
  EXPECT_NE(channel_2, black);
  EXPECT_NE(channel_4, channel_2);
  ASSERT_EQ(channel_4.size(), channel_2.size());
  // Only the top lines (the numbers) differ; the bars are the same.
  const auto first = std::mismatch(channel_4.begin(), channel_4.end(), channel_2.begin()).first;
  EXPECT_LT(first - channel_4.begin(), static_cast<std::ptrdiff_t>(channel_4.size() / 4));
}

// 100 ms of one channel of the board's sound as the interfaces carry it.
struct Heard {
  std::vector<std::int16_t> embedded[2];  // the ancillary interface's audio packets
  std::vector<std::int16_t> pcm[2];       // the audio interface
};

Heard Listen(VirtualBridge& bridge, std::uint64_t first_field) {
  Heard heard;
  AnalogSignalGenerator& signal = bridge.analog_signal();
  const AnalogSignalGenerator::FieldClock clock = signal.Clock();
  for (std::uint64_t field = first_field; field < first_field + 6; ++field) {
    std::vector<std::uint8_t> bytes;
    signal.BuildField(AnalogSignalGenerator::Stream::kAncillary, field, clock, bytes);
    for (const CodedRegion& region : ReadBt656(bytes)) {
      for (const AncillaryPacket& packet : region.packets) {
        if (packet.did != 0xBF) continue;
        for (unsigned channel = 0; channel < 2; ++channel) {
          for (const std::int16_t s : AudioSamples(packet, channel)) {
            heard.embedded[channel].push_back(s);
          }
        }
      }
    }
  }
  // The audio interface, opened at the first field's start: 100 ms later it has 4800 samples.
  const std::uint8_t endpoint =
      StreamEndpointOf(InterfaceRole::kAudio, bridge.board().speed).address;
  std::vector<std::uint8_t> packet(4 * 4800);
  const std::int64_t start = clock.FieldStart(first_field);
  EXPECT_EQ(bridge.streams().FillPacket(endpoint, start, packet), 0u);  // closed: forgets
  bridge.host_registers().Poke(0x18, 0x04);
  EXPECT_EQ(bridge.streams().FillPacket(endpoint, start, packet), 0u);
  const std::size_t bytes = bridge.streams().FillPacket(endpoint, start + 1'000'000, packet);
  EXPECT_EQ(bytes, packet.size());
  for (std::size_t i = 0; i + 3 < bytes; i += 4) {
    heard.pcm[0].push_back(static_cast<std::int16_t>(packet[i] | packet[i + 1] << 8));
    heard.pcm[1].push_back(static_cast<std::int16_t>(packet[i + 2] | packet[i + 3] << 8));
  }
  bridge.host_registers().Poke(0x18, 0);
  return heard;
}

// A sine's frequency from its rising zero crossings: within 10 Hz over 100 ms.
double ToneHz(const std::vector<std::int16_t>& samples) {
  std::size_t rising = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
  }
  return samples.empty()
             ? 0
             : static_cast<double>(rising) * 48000 / static_cast<double>(samples.size());
}

bool Silent(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

// Both interfaces carry the same tones, `left_hz` and `right_hz`, at the test tone's level.
void ExpectTones(const Heard& heard, std::uint32_t left_hz, std::uint32_t right_hz,
                 const char* what) {
  const std::uint32_t hz[2] = {left_hz, right_hz};
  for (unsigned channel = 0; channel < 2; ++channel) {
    for (const std::vector<std::int16_t>* samples :
         {&heard.embedded[channel], &heard.pcm[channel]}) {
      ASSERT_GE(samples->size(), 4700u) << what;
      EXPECT_NEAR(ToneHz(*samples), hz[channel], 10.0) << what << " channel " << channel;
      EXPECT_NEAR(*std::max_element(samples->begin(), samples->end()), 8192, 1) << what;
    }
  }
}

// The sound follows the tuner: each received TV or FM station's tones or file, silence when
// nothing comes through.
TEST(BoardReceptionTest, TheTunerInputCarriesTheReceivedStationsSound) {
  const fs::path directory = fs::path(::testing::TempDir()) / "tvb_reception_sound_test";
  fs::remove_all(directory);
  fs::create_directories(directory);
  std::vector<std::int16_t> file_samples;
  for (int i = 0; i < 1000; ++i) {
    file_samples.push_back(static_cast<std::int16_t>(i * 31 - 9000));  // left
    file_samples.push_back(static_cast<std::int16_t>(7000 - i * 13));  // right
  }
  WriteWave(directory / "news.wav", 2, 48000, file_samples);
  std::string error;
  const std::optional<Air> air =
      AirFile::Parse(std::string(kAir) +
                         "analog = 61.25 MHz\nstandard = NTSC-M\nstation = NEWS\nchannel = 3\n"
                         "sound = news.wav\n",
                     directory, &error);
  ASSERT_TRUE(air) << error;

  VirtualBridge bridge;
  PairTableTunerChip* chip = bridge.FitTuner(3, 2);
  bridge.reception().SetAir(std::make_shared<const Air>(*air));
  RegisterFile& av_core = bridge.blocks().av_core();
  SetIfPath(av_core, kNtsc, 8'000'000, false);
  const auto tune = [chip](std::uint32_t carrier) {
    SoftReset(*chip);
    WritePairs(*chip, Kind3Analog(0x01));
    WritePair(*chip, {0x01, 0x01});
    ProgramRf(*chip, carrier + 1'750'000, 6, 0x20);
  };

  Heard heard = Listen(bridge, 600);  // nothing tuned
  for (unsigned channel = 0; channel < 2; ++channel) {
    EXPECT_FALSE(heard.embedded[channel].empty());
    EXPECT_TRUE(Silent(heard.embedded[channel]));
    EXPECT_TRUE(Silent(heard.pcm[channel]));
  }

  tune(67'250'000);
  ASSERT_EQ(bridge.reception().ReceivedStation().value_or(AnalogStation{}).name, "KEST");
  ExpectTones(Listen(bridge, 1200), 1010, 1515, "KEST");
  tune(55'250'000);
  ASSERT_EQ(bridge.reception().ReceivedStation().value_or(AnalogStation{}).name, "QUIET");
  ExpectTones(Listen(bridge, 1800), 1780, 2670, "QUIET");

  tune(61'250'000);
  ASSERT_EQ(bridge.reception().ReceivedStation().value_or(AnalogStation{}).name, "NEWS");
  heard = Listen(bridge, 2400);
  const std::uint64_t first =
      4 * AnalogSignalGenerator::AudioPacketsBy(bridge.analog_signal().Clock().FieldStart(2400));
  ASSERT_FALSE(heard.embedded[0].empty());
  for (std::size_t i = 0; i < heard.embedded[0].size(); ++i) {
    const std::size_t frame = (first + i) % 1000;
    ASSERT_EQ(heard.embedded[0][i], file_samples[2 * frame]) << i;
    ASSERT_EQ(heard.embedded[1][i], file_samples[2 * frame + 1]) << i;
  }
  EXPECT_EQ(heard.pcm[0],
            std::vector<std::int16_t>(
                heard.embedded[0].begin(),
                heard.embedded[0].begin() + static_cast<std::ptrdiff_t>(heard.pcm[0].size())));

  SetIfPath(av_core, kNtsc, 8'000'000, true);  // the IF path no longer passes it
  ASSERT_EQ(bridge.reception().ReceivedStation(), std::nullopt);
  heard = Listen(bridge, 3000);
  EXPECT_TRUE(Silent(heard.embedded[0]) && Silent(heard.embedded[1]));
  EXPECT_TRUE(Silent(heard.pcm[0]) && Silent(heard.pcm[1]));
  fs::remove_all(directory);
}

TEST(BoardReceptionTest, TheRadioCarriesTheReceivedFmStationsTones) {
  VirtualBridge bridge;
  PairTableTunerChip* chip = bridge.FitTuner(2, 2);
  bridge.reception().SetAir(TestAir());
  SetIfPath(bridge.blocks().av_core(), kRadio, 7'000'000, false);
  // Kind 2 adds 1.85 MHz and, for tune code 0x20, another 300 kHz.
  const auto tune = [chip](std::uint32_t carrier) {
    SoftReset(*chip);
    WritePairs(*chip, {{0x02, 0x01}, {0x07, 0x14}});
    WritePair(*chip, {0x01, 0x01});
    ProgramRf(*chip, carrier + 2'150'000, 6, 0x20);
  };
  tune(88'800'000);
  ASSERT_EQ(bridge.reception().ReceivedFmStation().value_or(FmStation{}).name, "Radio");
  ExpectTones(Listen(bridge, 600), 1200, 1800, "Radio");

  tune(89'000'000);  // one 200 kHz step off
  ASSERT_EQ(bridge.reception().ReceivedFmStation(), std::nullopt);
  const Heard off = Listen(bridge, 1200);
  EXPECT_TRUE(Silent(off.pcm[0]) && Silent(off.pcm[1]));
}
}  // namespace
}  // namespace tvb::sim::testing
