// Reception follows the air: the tuner chip, programmed with the driver's byte sequences, and
// the IF demodulator's registers decide which station the video decoder sees and which
// multiplex reaches a demodulator.
#include "sim/reception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/clock.h"
#include "sim/air_file.h"
#include "sim/analog_signal_generator.h"
#include "sim/audio_program_image.h"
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
    "analog = 615.25 MHz\nstandard = PAL-B/G\nstation = DREI\nchannel = 39\n"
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

// Kind 3 tuned to the NTSC-M station whose picture carrier is `carrier`, as the driver does it.
void TuneNtsc(PairTableTunerChip& chip, std::uint32_t carrier) {
  SoftReset(chip);
  WritePairs(chip, Kind3Analog(0x01));
  WritePair(chip, {0x01, 0x01});
  ProgramRf(chip, carrier + 1'750'000, 6, 0x20);
}

// Kind 2 in radio mode, tuned to the FM carrier `carrier`. Kind 2 adds 1.85 MHz and, for
// tune code 0x20, another 300 kHz.
void TuneRadio(PairTableTunerChip& chip, std::uint32_t carrier) {
  SoftReset(chip);
  WritePairs(chip, {{0x02, 0x01}, {0x07, 0x14}});
  WritePair(chip, {0x01, 0x01});
  ProgramRf(chip, carrier + 2'150'000, 6, 0x20);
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
    // E5 is a 7 MHz channel of system B: a 7 MHz filter centred on it takes it, as does an 8 MHz
    // one 2.75 MHz above the carrier (above); an 8 MHz filter on its centre misses the carrier.
    {"PalBgOnE5ThroughA7MHzFilter", 175'250'000, 2'250'000, 7, 0x21, 0x21, kPalBg, 4'900'000, false,
     "ZWEI"},
    {"PalBgOnE5CentredWithAn8MHzFilter", 175'250'000, 2'250'000, 8, 0x21, 0x21, kPalBg, 4'900'000,
     false, ""},
    // E39, an 8 MHz channel of system G, through either filter on its carrier.
    {"PalBgOnE39", 615'250'000, 2'750'000, 8, 0x21, 0x21, kPalBg, 4'900'000, false, "DREI"},
    {"PalBgOnE39ThroughA7MHzFilter", 615'250'000, 2'250'000, 7, 0x21, 0x21, kPalBg, 4'900'000,
     false, "DREI"},
    {"PalBgOnE39WithA7MHzFilterOnItsCentre", 615'250'000, 2'750'000, 7, 0x21, 0x21, kPalBg,
     4'900'000, false, ""},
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
  const auto tune = [chip](std::uint32_t carrier) { TuneNtsc(*chip, carrier); };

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
  const auto tune = [chip](std::uint32_t carrier) { TuneNtsc(*chip, carrier); };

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
  const auto tune = [chip](std::uint32_t carrier) { TuneRadio(*chip, carrier); };
  tune(88'800'000);
  ASSERT_EQ(bridge.reception().ReceivedFmStation().value_or(FmStation{}).name, "Radio");
  ExpectTones(Listen(bridge, 600), 1200, 1800, "Radio");

  tune(89'000'000);  // one 200 kHz step off
  ASSERT_EQ(bridge.reception().ReceivedFmStation(), std::nullopt);
  const Heard off = Listen(bridge, 1200);
  EXPECT_TRUE(Silent(off.pcm[0]) && Silent(off.pcm[1]));
}

// The amplitude of the `hz` component of a channel over whole periods (Goertzel).
double AmplitudeAt(const std::vector<std::int16_t>& samples, std::uint32_t hz) {
  const double w = 2 * std::numbers::pi * hz / 48000;
  double s1 = 0;
  double s2 = 0;
  for (const std::int16_t sample : samples) {
    const double s0 = sample + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(power) / static_cast<double>(samples.size());
}

// 200 ms of the sound the interfaces carry now (both read the same source): whole periods of
// every station tone, which are multiples of 5 Hz.
std::array<std::vector<std::int16_t>, 2> SoundNow(VirtualBridge& bridge) {
  std::array<std::vector<std::int16_t>, 2> channels;
  const SoundSource* sound = bridge.analog_signal().Sound();
  for (std::uint64_t n = 0; n < 9600; ++n) {
    for (unsigned channel = 0; channel < 2; ++channel) {
      channels[channel].push_back(sound != nullptr ? sound->Sample(channel, n) : 0);
    }
  }
  return channels;
}

// A write message into the A/V core as the bridge's I2C port 0 carries it.
void WriteCore(RegisterFile& core, std::uint16_t address, std::vector<std::uint8_t> data) {
  data.insert(data.begin(),
              {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)});
  ASSERT_TRUE(core.Start(false));
  ASSERT_TRUE(core.Write(data));
}

// The audio processor loaded with a program of the board's format and running.
void RunAudioProgram(RegisterFile& core) {
  WriteCore(core, 0x000, {0x20, 0, 0, 0});  // load mode
  WriteCore(core, 0x802,
            AudioProgramImage::Make(AudioProgramImage::kBuiltVersion,
                                    AudioProgramImage::kBuiltCodeBytes));
  WriteCore(core, 0x000, {0, 0, 0, 0});
  WriteCore(core, 0x800, {0, 0, 0, 0x13});
}

// The station's three tones (left, right, second programme) that each channel carries now:
// 'L', 'R', '2' in the channel's text. One tone alone comes at the test tone's level, two
// mixed at half of it each; the others are absent.
void ExpectProgrammes(VirtualBridge& bridge, std::uint32_t carrier, std::string_view left,
                      std::string_view right, const std::string& what) {
  const StationSounds::Tones tones = StationSounds::TonesOf(carrier);
  const std::pair<char, std::uint32_t> named[] = {
      {'L', tones.left_hz}, {'R', tones.right_hz}, {'2', tones.second_hz}};
  const std::array<std::vector<std::int16_t>, 2> heard = SoundNow(bridge);
  const std::string_view expected[2] = {left, right};
  for (unsigned channel = 0; channel < 2; ++channel) {
    const double level = expected[channel].size() == 1 ? 8192 : 4096;
    for (const auto& [name, hz] : named) {
      const bool wanted = expected[channel].find(name) != std::string_view::npos;
      EXPECT_NEAR(AmplitudeAt(heard[channel], hz), wanted ? level : 0, 20)
          << what << ", channel " << channel << ", tone " << name << " (" << hz << " Hz)";
    }
  }
}

constexpr char kSoundAir[] =
    "analog = 55.25 MHz\nstandard = NTSC-M\nstation = MONO\naudio = mono\n"
    "analog = 67.25 MHz\nstandard = NTSC-M\nstation = STEREO\n"  // stereo by default
    "analog = 175.25 MHz\nstandard = NTSC-M\nstation = SAP\naudio = stereo+sap\n"
    "analog = 211.25 MHz\nstandard = NTSC-M\nstation = DUAL\naudio = dual\n"
    "fm = 88.8 MHz\nstation = FM STEREO\n"
    "fm = 94.2 MHz\nstation = FM MONO\naudio = mono\n";

// A board receiving the sound air through a tuner of `kind` and an IF path set as given.
class SoundBoard {
 public:
  SoundBoard(int kind, IfSetting setting, std::uint32_t if_hz) : chip_(*bridge_.FitTuner(kind, 2)) {
    std::string error;
    const std::optional<Air> air = AirFile::Parse(kSoundAir, ".", &error);
    EXPECT_TRUE(air) << error;
    bridge_.reception().SetAir(std::make_shared<const Air>(air.value_or(Air{})));
    SetIfPath(core(), setting, if_hz, false);
  }

  VirtualBridge& bridge() { return bridge_; }
  PairTableTunerChip& chip() { return chip_; }
  RegisterFile& core() { return bridge_.blocks().av_core(); }

  // The audio program running in output mode `mode` (byte 0x809) until it has settled on
  // the carrier; its status then shows `detected`.
  void RunInOutputMode(std::uint8_t mode, std::uint32_t detected, const std::string& what) {
    RunAudioProgram(core());
    WriteCore(core(), 0x809, {mode});
    Clock::Delay(Timeout::RelativeMs(AudioProcessorModel::kSettleMs));
    EXPECT_EQ(bridge_.blocks().audio_processor().LiveStatus(),
              AudioProcessorModel::kStateSettled << 8 | detected)
        << what;
  }

 private:
  VirtualBridge bridge_;
  PairTableTunerChip& chip_;
};

struct SoundCase {
  const char* what;
  std::uint32_t carrier;
  int output_mode;  // byte 0x809 of a running program; -1: no program runs
  const char* left;
  const char* right;
  std::uint32_t detected;  // bits 7..0 of 0x804
};

// What reaches the stream: the selected output mode of the running program applied to what
// the received station's carrier brings. Stereo gives the distinct left and right tones, mono
// their mix, the second programme its own tone; the status shows what the carrier brings.
TEST(BoardReceptionTest, TheOutputModeAndTheStationsSoundDecideWhatIsHeard) {
  // The output modes, as the driver's TV audio mode writes them.
  constexpr int kNone = -1;
  constexpr int kMono = AudioProcessorModel::kOutputMono;
  constexpr int kStereo = AudioProcessorModel::kOutputStereo;
  constexpr int kLanguageB = AudioProcessorModel::kOutputLanguageB;
  constexpr int kSap = AudioProcessorModel::kOutputSap;
  constexpr int kLanguageC = AudioProcessorModel::kOutputLanguageC;
  const SoundCase cases[] = {
      {"mono station, stereo mode", 55'250'000, kStereo, "LR", "LR", 0x00},
      {"mono station, SAP mode", 55'250'000, kSap, "LR", "LR", 0x00},
      {"stereo without a program", 67'250'000, kNone, "L", "R", 0x01},
      {"stereo", 67'250'000, kStereo, "L", "R", 0x01},
      {"stereo heard in mono", 67'250'000, kMono, "LR", "LR", 0x01},
      {"SAP asked of a stereo station", 67'250'000, kSap, "LR", "LR", 0x01},
      {"stereo+SAP in stereo", 175'250'000, kStereo, "L", "R", 0x05},
      {"stereo+SAP in mono", 175'250'000, kMono, "LR", "LR", 0x05},
      {"the SAP", 175'250'000, kSap, "2", "2", 0x05},
      {"the SAP as language C", 175'250'000, kLanguageC, "2", "2", 0x05},
      {"a mode without a meaning", 175'250'000, 3, "LR", "LR", 0x05},
      {"dual as a pair", 211'250'000, kStereo, "LR", "2", 0x02},
      {"dual without a program", 211'250'000, kNone, "LR", "2", 0x02},
      {"dual, language A", 211'250'000, kMono, "LR", "LR", 0x02},
      {"dual, language B", 211'250'000, kLanguageB, "2", "2", 0x02},
  };
  for (const SoundCase& c : cases) {
    SoundBoard board(3, kNtsc, 8'000'000);
    TuneNtsc(board.chip(), c.carrier);
    ASSERT_TRUE(board.bridge().reception().ReceivedStation()) << c.what;
    if (c.output_mode >= 0) {
      board.RunInOutputMode(static_cast<std::uint8_t>(c.output_mode), c.detected, c.what);
    }
    ExpectProgrammes(board.bridge(), c.carrier, c.left, c.right, c.what);
  }
}

// FM in the stereo mode that the radio path sets: a stereo station's pair, a mono station's
// mix; the status shows the pilot of the stereo one.
TEST(BoardReceptionTest, AnFmStationIsHeardInStereoOnlyWhenItSendsStereo) {
  constexpr int kStereo = AudioProcessorModel::kOutputStereo;
  const SoundCase cases[] = {{"FM stereo", 88'800'000, kStereo, "L", "R", 0x01},
                             {"FM mono", 94'200'000, kStereo, "LR", "LR", 0x00}};
  for (const SoundCase& c : cases) {
    SoundBoard board(2, kRadio, 7'000'000);
    TuneRadio(board.chip(), c.carrier);
    ASSERT_TRUE(board.bridge().reception().ReceivedFmStation()) << c.what;
    board.RunInOutputMode(static_cast<std::uint8_t>(c.output_mode), c.detected, c.what);
    ExpectProgrammes(board.bridge(), c.carrier, c.left, c.right, c.what);
  }
}

// A 32-bit register of the A/V core read as the bridge's I2C port 0 carries it.
std::uint32_t ReadCore(RegisterFile& core, std::uint16_t address) {
  WriteCore(core, address, {});
  EXPECT_TRUE(core.Start(true));
  std::uint8_t bytes[4] = {};
  core.Read(bytes);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::vector<std::uint8_t> LittleEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Lines of a video field, picture lines among them, and whether any picture sample differs
// from black.
struct FieldShape {
  std::size_t lines = 0;
  std::size_t picture_lines = 0;
  bool black = true;
};

FieldShape ShapeOf(AnalogSignalGenerator& signal, std::uint64_t field) {
  std::vector<std::uint8_t> bytes;
  signal.BuildField(AnalogSignalGenerator::Stream::kVideo, field, signal.Clock(), bytes);
  FieldShape shape;
  for (const CodedRegion& region : ReadBt656(bytes)) {
    if (!region.IsEnd()) continue;
    ++shape.lines;
    if ((region.xy & 0x20) != 0) continue;  // blanking
    ++shape.picture_lines;
  }
  for (const CodedRegion& region : ReadBt656(bytes)) {
    for (std::size_t i = 1; i < region.bytes.size(); i += 2) {
      if (region.bytes[i] != 16 || region.bytes[i - 1] != 128) shape.black = false;
    }
  }
  return shape;
}

struct FollowCase {
  const char* what;
  std::uint32_t rf;  // what the driver programs for the station
  std::uint8_t tune_code;
  std::uint8_t trap;
  IfSetting if_setting;
  std::uint32_t if_hz;
  std::uint32_t detected;  // the status's format code
  std::uint32_t format;    // the 625-line format code and mode bits the driver then writes
};

// A 625-line station received on a board whose decoder is set for NTSC: the status shows
// sync and the detected format but no vertical lock and the picture is black; detecting locks
// it; when the driver switches the format code and the scaler to 720 x 576 the BT.656 stream
// has 625 lines with the station's picture, and switching back gives 525 black lines again.
TEST(BoardReceptionTest, TheDecoderFollowsA625LineStationWhenTheDriverSwitchesItsFormat) {
  const FollowCase cases[] = {
      {"PAL-B/G", 175'250'000 + 2'750'000, 0x21, 0x21, kPalBg, 4'900'000, 0x4, 0x00011824},
      {"SECAM-L", 543'250'000 + 2'550'000, 0x23, 0x41, kSecamL, 4'300'000, 0xC, 0x0001182C},
  };
  constexpr std::uint32_t kSync =
      VideoDecoderModel::kSyncPresent | VideoDecoderModel::kHorizontalLock;
  constexpr std::uint32_t kLocked = kSync | VideoDecoderModel::kVerticalLock |
                                    VideoDecoderModel::kFieldLock | VideoDecoderModel::kColourLock;
  // The register writes of each step, in order; kStationFormat stands for the station's
  // 625-line format code with the mode bits the driver sets beside it (16, 12, 11 and 5).
  constexpr std::uint32_t kStationFormat = 0xFFFFFFFF;
  struct FormatStep {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;
    std::uint32_t status;  // without the detected format
    std::uint16_t lines;
  };
  const FormatStep steps[] = {
      {"set for NTSC at 720 x 480", {{0x400, 0x21}, {0x418, 0}, {0x41C, 0}}, kSync, 525},
      {"detecting", {{0x400, 0x20}}, kLocked, 625},
      {"switched to 625 lines at 720 x 576",
       {{0x400, kStationFormat}, {0x418, 0}, {0x41C, 0}},
       kLocked,
       625},
      {"back to NTSC", {{0x400, 0x21}}, kSync, 525},
  };
  for (const FollowCase& c : cases) {
    VirtualBridge bridge;
    PairTableTunerChip* chip = bridge.FitTuner(3, 2);
    bridge.reception().SetAir(TestAir());
    RegisterFile& core = bridge.blocks().av_core();
    AnalogSignalGenerator& signal = bridge.analog_signal();
    SetIfPath(core, c.if_setting, c.if_hz, false);
    SoftReset(*chip);
    WritePairs(*chip, Kind3Analog(c.trap));
    WritePair(*chip, {0x01, 0x01});
    ProgramRf(*chip, c.rf, 8, c.tune_code);
    ASSERT_TRUE(bridge.reception().ReceivedStation()) << c.what;

    for (const FormatStep& step : steps) {
      for (const auto& [address, value] : step.writes) {
        WriteCore(core, address, LittleEndian(value == kStationFormat ? c.format : value));
      }
      const std::string what = std::string(c.what) + ", " + step.what;
      EXPECT_EQ(ReadCore(core, 0x40C), step.status | c.detected << 8) << what;
      EXPECT_EQ(signal.Clock().lines, step.lines) << what;
      const FieldShape first = ShapeOf(signal, 10);
      EXPECT_EQ(first.lines, step.lines == 625 ? 313u : 263u) << what;
      EXPECT_EQ(ShapeOf(signal, 11).lines, step.lines == 625 ? 312u : 262u) << what;
      EXPECT_EQ(first.picture_lines, step.lines == 625 ? 288u : 240u) << what;
      EXPECT_EQ(first.black, step.status != kLocked) << what;
    }
  }
}

}  // namespace
}  // namespace tvb::sim::testing
