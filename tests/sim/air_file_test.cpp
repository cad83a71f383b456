// Air files: transmitters and their keys, the errors with file and line, and the shipped airs
// that the boards name.
#include "sim/air_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sim/board_file.h"
#include "tests/sim/tuner_bus.h"
#include "tests/sim/wave_file.h"
#include "tests/support/scratch_directory.h"

namespace tvb::sim::testing {
namespace {

namespace fs = std::filesystem;

// One text exercises all three transmitter kinds: each analog, fm or multiplex line opens a new
// transmitter, and the keys after it belong to it until the next one opens.
TEST(AirFileTest, ParsesTransmittersWithTheirKeysAndDefaults) {
  std::string error;
  const auto air = AirFile::Parse(
      "# comment\n"
      "name = test air\n"
      "description = for the tests\n"
      "analog = 55.25 MHz\n"
      "standard = NTSC-M\n"
      "station = KVTB\n"
      "channel = 2\n"
      "level = -5\n"
      "snr = 40\n"
      "captions = no\n"
      "audio = stereo+sap\n"
      "fm = 88500 kHz\n"
      "station = Radio\n"
      "audio = mono\n"
      "multiplex = 474000000\n"
      "delivery = DVB-T\n"
      "bandwidth = 7 MHz\n"
      "services = 2\n"
      "service = Test\n"
      "multiplex = 346 MHz\n"
      "delivery = DVB-C\n"
      "multiplex = 183 MHz\n"
      "delivery = 8-VSB\n",
      "/airs", &error);
  // ASSERT so that a failed parse stops before the dereferences and prints the parser's error.
  ASSERT_TRUE(air) << error;
  EXPECT_EQ(air->name, "test air");
  EXPECT_EQ(air->description, "for the tests");
  ASSERT_EQ(air->analog.size(), 1u);
  const AnalogStation& station = air->analog[0];
  // "55.25 MHz" is read as 55 250 000 Hz; Centre() lies 1 750 000 Hz above it for this NTSC-M
  // station.
  EXPECT_EQ(station.frequency, 55'250'000u);
  EXPECT_EQ(station.Centre(), 57'000'000u);
  EXPECT_EQ(station.standard, AnalogStandard::kNtscM);
  EXPECT_EQ(station.name, "KVTB");
  EXPECT_EQ(station.channel, 2u);
  EXPECT_EQ(station.level, -5);
  EXPECT_EQ(station.snr, 40);
  EXPECT_FALSE(station.captions);
  EXPECT_EQ(station.audio, SoundMode::kStereoSap);
  // The line is that of the analog key opening the station, with the comment line counted: comment
  // 1, name 2, description 3, analog 4.
  EXPECT_EQ(station.line, 4u);
  ASSERT_EQ(air->fm.size(), 1u);
  // 88500 kHz is read as 88 500 000 Hz; level and snr were not given, so level takes its default
  // and snr stays empty.
  EXPECT_EQ(air->fm[0].frequency, 88'500'000u);
  EXPECT_EQ(air->fm[0].level, 60);  // the default
  EXPECT_FALSE(air->fm[0].snr);
  EXPECT_EQ(air->fm[0].audio, SoundMode::kMono);
  ASSERT_EQ(air->multiplexes.size(), 3u);
  EXPECT_EQ(air->multiplexes[0].delivery, Delivery::kDvbT);
  EXPECT_EQ(air->multiplexes[0].bandwidth_mhz, 7u);
  EXPECT_EQ(air->multiplexes[0].services, 2u);
  EXPECT_EQ(air->multiplexes[0].service_name, "Test");
  // With no bandwidth key the width follows the delivery, 8 MHz for DVB-C and 6 MHz for 8-VSB, and
  // with no services key there is one service with an empty name.
  EXPECT_EQ(air->multiplexes[1].bandwidth_mhz, 8u);  // DVB-C
  EXPECT_EQ(air->multiplexes[1].service_name, "");
  EXPECT_EQ(air->multiplexes[1].services, 1u);
  EXPECT_EQ(air->multiplexes[2].bandwidth_mhz, 6u);  // 8-VSB

  // 474.4 MHz is 400 kHz from the DVB-T multiplex at 474 MHz and matches; 475 MHz is 1 MHz off,
  // and a DVB-C request at exactly 474 MHz finds nothing, as that multiplex is DVB-T.
  EXPECT_EQ(air->MultiplexNear(474'400'000, Delivery::kDvbT, 500'000), &air->multiplexes[0]);
  EXPECT_EQ(air->MultiplexNear(474'000'000, Delivery::kDvbC, 500'000), nullptr);
  EXPECT_EQ(air->MultiplexNear(475'000'000, Delivery::kDvbT, 500'000), nullptr);
}

struct CaptionsCase {
  const char* value;  // none: the key left out
  std::optional<CaptionEncoder::Style> captions;
};

class CaptionsKeyTest : public ::testing::TestWithParam<CaptionsCase> {};

// Builds a minimal NTSC-M station and adds a captions line only when the case gives a value.
TEST_P(CaptionsKeyTest, ChoosesHowTheStationCaptions) {
  std::string text = "analog = 55.25 MHz\nstandard = NTSC-M\n";
  if (GetParam().value != nullptr) text += std::string("captions = ") + GetParam().value + "\n";
  std::string error;
  const auto air = AirFile::Parse(text, "/airs", &error);
  ASSERT_TRUE(air) << error;
  ASSERT_EQ(air->analog.size(), 1u);
  EXPECT_EQ(air->analog[0].captions, GetParam().captions);
}

// Leaving the key out gives pop-on captions, the same as yes; only no turns captions off.
INSTANTIATE_TEST_SUITE_P(
    Values, CaptionsKeyTest,
    ::testing::Values(CaptionsCase{nullptr, CaptionEncoder::Style::kPopOn},
                      CaptionsCase{"yes", CaptionEncoder::Style::kPopOn},
                      CaptionsCase{"pop-on", CaptionEncoder::Style::kPopOn},
                      CaptionsCase{"roll-up-2", CaptionEncoder::Style::kRollUp2},
                      CaptionsCase{"roll-up-3", CaptionEncoder::Style::kRollUp3},
                      CaptionsCase{"no", std::nullopt}));

struct FrequencyCase {
  const char* text;
  std::optional<std::uint32_t> hertz;
};

class FrequencyTest : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyTest, IsReadInHertz) {
  EXPECT_EQ(AirFile::ParseFrequency(GetParam().text), GetParam().hertz) << GetParam().text;
}

// A number with an optional Hz, kHz or MHz suffix, space optional; refused are values that are not
// whole hertz (88.5005 kHz is 88 500.5 Hz), above 4 294 967 295 Hz (4295 MHz), with a bare or
// leading point, hex, a sign, GHz, or no digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyTest,
    ::testing::Values(
        FrequencyCase{"55.25 MHz", 55'250'000}, FrequencyCase{"55.25MHz", 55'250'000},
        FrequencyCase{"88500 kHz", 88'500'000}, FrequencyCase{"88.5005 kHz", std::nullopt},
        FrequencyCase{"473000000", 473'000'000}, FrequencyCase{"473000000 Hz", 473'000'000},
        FrequencyCase{"0.000001 MHz", 1}, FrequencyCase{"1.0000001 MHz", std::nullopt},
        FrequencyCase{"4295 MHz", std::nullopt}, FrequencyCase{"55. MHz", std::nullopt},
        FrequencyCase{".5 MHz", std::nullopt}, FrequencyCase{"0x10 MHz", std::nullopt},
        FrequencyCase{"-5 MHz", std::nullopt}, FrequencyCase{"55 GHz", std::nullopt},
        FrequencyCase{"MHz", std::nullopt}));

// what becomes the test's name through MalformedName.
struct MalformedCase {
  const char* what;
  std::string text;
  std::string error;
};

// Unknown keys, frequencies outside a kind's range, missing required keys, repeated keys and bad
// values; BandwidthBeforeDelivery shows the width is checked again when delivery arrives, and the
// error then names the delivery line.
const MalformedCase kMalformed[] = {
    {"UnknownKey", "analog = 55.25 MHz\nstandard = NTSC-M\ncolour = yes\n",
     "line 3: unknown key \"colour\" for the analog transmitter of line 1"},
    {"KeyOfAnotherKind", "fm = 88.5 MHz\nstandard = NTSC-M\n",
     "line 2: unknown key \"standard\" for the fm transmitter of line 1"},
    {"KeyBeforeTheFirstTransmitter", "name = x\nlevel = 50\n",
     "line 2: unknown key \"level\" before the first transmitter"},
    {"UnknownTopKey", "nmae = x\n", "line 1: unknown key \"nmae\""},
    {"TvFrequencyTooLow", "analog = 30 MHz\nstandard = NTSC-M\n",
     "line 1: frequency 30 MHz out of range for TV (40 to 1000 MHz)"},
    {"TvFrequencyTooHigh", "multiplex = 1200 MHz\ndelivery = DVB-T\n",
     "line 1: frequency 1200 MHz out of range for TV"},
    {"FmFrequencyTooHigh", "fm = 120 MHz\n", "line 1: frequency 120 MHz out of range for FM radio"},
    {"MalformedFrequency", "analog = 55,25 MHz\n", "line 1: \"analog\" takes a frequency"},
    {"MissingStandard", "analog = 55.25 MHz\nstation = x\nfm = 88.5 MHz\n",
     "line 1: analog station without \"standard\""},
    {"MissingDelivery", "multiplex = 474 MHz\n", "line 1: multiplex without \"delivery\""},
    {"KeyTwice", "analog = 55.25 MHz\nstandard = NTSC-M\nstandard = PAL-I\n",
     "line 3: \"standard\" given twice (first on line 2)"},
    {"UnknownStandard", "analog = 55.25 MHz\nstandard = NTSC\n", "line 2: \"standard\" takes"},
    {"UnknownDelivery", "multiplex = 474 MHz\ndelivery = ISDB-T\n", "line 2: \"delivery\" takes"},
    {"VsbIsSixMegahertz", "multiplex = 474 MHz\ndelivery = 8-VSB\nbandwidth = 8\n",
     "line 3: 8-VSB channels are 6 MHz wide"},
    {"BandwidthBeforeDelivery", "multiplex = 474 MHz\nbandwidth = 7\ndelivery = DVB-C\n",
     "line 3: DVB-C channels are 8 MHz wide"},
    {"BandwidthFive", "multiplex = 474 MHz\nbandwidth = 5\n", "line 2: \"bandwidth\" takes 6, 7"},
    {"ThreeServices", "multiplex = 474 MHz\nservices = 3\n", "line 2: \"services\" takes 1 or 2"},
    {"ServiceOfAStation", "fm = 88.5 MHz\nservice = x\n", "line 2: unknown key \"service\""},
    {"LevelTooHigh", "fm = 88.5 MHz\nlevel = 200\n", "line 2: \"level\" takes dBuV"},
    {"NegativeSnr", "fm = 88.5 MHz\nsnr = -3\n", "line 2: \"snr\" takes dB"},
    {"CaptionsMaybe", "analog = 55.25 MHz\ncaptions = maybe\n", "line 2: \"captions\" takes yes"},
    {"NoValue", "fm = 88.5 MHz\nstation =\n", "line 2: \"station\" has no value"},
    {"AudioSurround", "analog = 55.25 MHz\naudio = surround\n",
     "line 2: \"audio\" takes mono, stereo, stereo+sap or dual"},
    {"FmWithASap", "fm = 88.5 MHz\naudio = stereo+sap\n",
     "line 2: \"audio\" of an FM station takes mono or stereo"},
    {"AudioOfAMultiplex", "multiplex = 474 MHz\naudio = stereo\n",
     "line 2: unknown key \"audio\" for the multiplex"},
};

class MalformedAirFileTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAirFileTest, IsRefusedWithLineAndReason) {
  std::string error;
  // Parse must return an empty result and fill error; starts_with lets a row give only the start
  // of a longer message.
  EXPECT_FALSE(AirFile::Parse(GetParam().text, "/airs", &error));
  EXPECT_TRUE(error.starts_with(GetParam().error)) << error;
}

std::string MalformedName(const ::testing::TestParamInfo<MalformedCase>& malformed) {
  return malformed.param.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedAirFileTest, ::testing::ValuesIn(kMalformed),
                         MalformedName);

// Each test gets its own scratch directory holding one small file of each kind an air file can
// name, so file keys resolve against the air file's folder.
class AirFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 2 by 2 frame in 4:2:0 needs 4 luma and 2 chroma bytes, hence the 6 bytes after the FRAME
    // line.
    Write("frame.y4m", std::string("YUV4MPEG2 W2 H2 F30:1 C420\nFRAME\n") + std::string(6, '\x80'));
    Write("tone.wav", WaveBytes(2, 48000, {}));  // 44 bytes: the headers, no samples
    // Exactly one 188-byte packet, every byte 0x47, so packet 0 starts with its sync byte.
    Write("stream.ts", std::string(188, '\x47'));
  }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, before any Load
    // reads the file.
    std::ofstream(directory_ / name, std::ios::binary) << text;
  }
  // Loads `text` as an air file; the error when it fails.
  std::string LoadError(const std::string& text) {
    Write("test.air", text);
    std::string error;
    const auto air = AirFile::Load(directory_ / "test.air", &error);
    // An empty string means success, so a test can check a failure's whole message in one
    // comparison.
    return air ? "" : error;
  }

  // scratch_ is declared before directory_, so it is built first and directory_ can copy its path.
  tvb::testing::ScratchDirectory scratch_{"tvb-sim"};
  const fs::path directory_ = scratch_.path();
};

TEST_F(AirFolderTest, PictureSoundAndStreamFilesAreCheckedNextToTheAirFile) {
  // Load prefixes each error with the air file's path, then the line and the resolved path of the
  // file named.
  const std::string prefix = (directory_ / "test.air").string() + ": ";
  EXPECT_EQ(LoadError("analog = 55.25 MHz\nstandard = NTSC-M\npicture = frame.y4m\n"
                      "sound = tone.wav\nfm = 88.5 MHz\nsound = tone.wav\n"
                      "multiplex = 474 MHz\ndelivery = DVB-T\nts = stream.ts\n"),
            "");
  std::string error;
  const auto air = AirFile::Load(directory_ / "test.air", &error);
  ASSERT_TRUE(air) << error;
  EXPECT_EQ(air->name, "test");  // the file's name when the file gives none
  // Picture and stream names are resolved against the air file's directory.
  EXPECT_EQ(air->analog[0].picture, directory_ / "frame.y4m");
  EXPECT_EQ(air->multiplexes[0].transport_stream, directory_ / "stream.ts");

  // An absent file and a file of the wrong kind both fail at the picture key; only the shared
  // prefix is checked, as their reasons differ.
  for (const char* picture : {"absent.y4m", "tone.wav"}) {
    const std::string failure =
        LoadError("analog = 55.25 MHz\npicture = " + std::string(picture) + "\n");
    EXPECT_TRUE(failure.starts_with(prefix + "line 2: picture file " +
                                    (directory_ / picture).string() + ": "))
        << failure;
  }
  EXPECT_EQ(
      LoadError("fm = 88.5 MHz\nsound = frame.y4m\n"),
      prefix + "line 2: sound file " + (directory_ / "frame.y4m").string() + ": not a WAV file");
  EXPECT_EQ(
      LoadError("fm = 88.5 MHz\nsound = absent.wav\n"),
      prefix + "line 2: sound file " + (directory_ / "absent.wav").string() + ": cannot be read");
  Write("bytes.wav", WaveBytes(1, 8000, {0}, 1, 8));  // a WAV file the board cannot play
  EXPECT_EQ(LoadError("fm = 88.5 MHz\nsound = bytes.wav\n"),
            prefix + "line 2: sound file " + (directory_ / "bytes.wav").string() +
                ": not 16-bit PCM of one or two channels");
  // The 44-byte WAV is not a whole number of 188-byte packets, so it is refused on length.
  EXPECT_EQ(LoadError("multiplex = 474 MHz\nts = tone.wav\n"),
            prefix + "line 2: stream file " + (directory_ / "tone.wav").string() +
                ": not a transport stream (44 bytes, not whole 188-byte packets)");
  // The length is one whole packet, but its first byte is 'x' rather than the sync byte.
  Write("shifted.ts", "x" + std::string(187, '\x47'));
  EXPECT_EQ(LoadError("multiplex = 474 MHz\nts = shifted.ts\n"),
            prefix + "line 2: stream file " + (directory_ / "shifted.ts").string() +
                ": not a transport stream (no sync byte 0x47 at packet 0)");

  // An unreadable air file reports only its own path, with no line number.
  EXPECT_FALSE(AirFile::Load(directory_ / "none.air", &error));
  EXPECT_EQ(error, (directory_ / "none.air").string() + ": cannot be read");
}

TEST_F(AirFolderTest, ABoardNamesAnAirThatMustExist) {
  // test.reg exists, so the error reported is the air file's.
  Write("test.reg", "Windows Registry Editor Version 5.00\r\n");
  Write("test.board",
        "name = test\nvendor_id = 1\nproduct_id = 2\nbcd_device = 3\nstrap = 0x85\n"
        "profile = test.reg\nair = absent.air\n");
  std::string error;
  EXPECT_FALSE(BoardFile::Find("test", &error, directory_));
  EXPECT_EQ(error, (directory_ / "test.board").string() +
                       ": line 7: air file not found: " + (directory_ / "absent.air").string());
}

// --- Shipped airs ----------------------------------------------------------------------------

TEST(ShippedAirTest, NorthAmericaCarriesNtscAtscAndCableQam) {
  std::string error;
  // Shipped airs are read from the boards' default directory, so these tests check the files that
  // ship.
  const auto air = AirFile::Load(BoardFile::DefaultDirectory() / "north-america.air", &error);
  ASSERT_TRUE(air) << error;
  EXPECT_EQ(air->name, "north-america");
  ASSERT_FALSE(air->analog.empty());
  for (const AnalogStation& station : air->analog) {
    EXPECT_EQ(station.standard, AnalogStandard::kNtscM) << station.name;
    // Channel 7 shows roll-up captions, the others pop-on ones.
    EXPECT_EQ(station.captions, station.name == "WKBR" ? CaptionEncoder::Style::kRollUp2
                                                       : CaptionEncoder::Style::kPopOn)
        << station.name;
  }
  // Stereo stations, one with a second audio program, and a mono one; FM in both.
  const auto count = [&air](SoundMode mode) {
    // count_if returns a signed count, compared below with int literals.
    return std::count_if(air->analog.begin(), air->analog.end(),
                         [mode](const AnalogStation& station) { return station.audio == mode; });
  };
  EXPECT_GE(count(SoundMode::kStereo), 2);
  EXPECT_EQ(count(SoundMode::kStereoSap), 1);
  EXPECT_EQ(count(SoundMode::kBilingual), 0);
  EXPECT_GE(count(SoundMode::kMono), 1);
  // Each of mono and stereo must appear on at least one FM station.
  for (const SoundMode mode : {SoundMode::kMono, SoundMode::kStereo}) {
    EXPECT_TRUE(std::any_of(air->fm.begin(), air->fm.end(), [mode](const FmStation& station) {
      return station.audio == mode;
    })) << NameOf(mode);
  }
  for (const Delivery delivery : {Delivery::kVsb8, Delivery::kQam64, Delivery::kQam256}) {
    EXPECT_TRUE(std::any_of(air->multiplexes.begin(), air->multiplexes.end(),
                            [delivery](const Multiplex& m) { return m.delivery == delivery; }))
        << NameOf(delivery);
  }
}

TEST(ShippedAirTest, EuropeCarriesPalFmDvbTAndDvbC) {
  std::string error;
  const auto air = AirFile::Load(BoardFile::DefaultDirectory() / "europe.air", &error);
  ASSERT_TRUE(air) << error;
  ASSERT_FALSE(air->analog.empty());
  // Band I and III stations in B's 7 MHz channels, UHF ones in G's 8 MHz channels.
  bool vhf = false;
  bool uhf = false;
  // 230 MHz splits the stations: below it 7 MHz channels with the centre 2.25 MHz above the
  // frequency, above it 8 MHz channels with the centre 2.75 MHz above.
  for (const AnalogStation& station : air->analog) {
    EXPECT_EQ(station.standard, AnalogStandard::kPalBg) << station.name;
    EXPECT_NE(station.audio, SoundMode::kStereoSap) << station.name << ": no SAP in B/G";
    const bool in_vhf = station.frequency < 230'000'000;
    (in_vhf ? vhf : uhf) = true;
    EXPECT_EQ(station.Layout().width_mhz, in_vhf ? 7u : 8u) << station.name;
    EXPECT_EQ(station.Centre(), station.frequency + (in_vhf ? 2'250'000u : 2'750'000u))
        << station.name;
  }
  EXPECT_TRUE(vhf && uhf);
  EXPECT_TRUE(std::any_of(air->analog.begin(), air->analog.end(),
                          [](const AnalogStation& s) { return s.audio == SoundMode::kBilingual; }));
  EXPECT_FALSE(air->fm.empty());
  for (const Delivery delivery : {Delivery::kDvbT, Delivery::kDvbC}) {
    EXPECT_TRUE(std::any_of(air->multiplexes.begin(), air->multiplexes.end(),
                            [delivery](const Multiplex& m) { return m.delivery == delivery; }))
        << NameOf(delivery);
  }
  // 8 MHz channels, but for one DVB-T multiplex in the 7 MHz raster of VHF Band III.
  int seven = 0;
  // Counts the 7 MHz DVB-T multiplexes under 230 MHz and requires every other multiplex to be 8
  // MHz wide; exactly one such exception is allowed.
  for (const Multiplex& multiplex : air->multiplexes) {
    if (multiplex.bandwidth_mhz == 7 && multiplex.delivery == Delivery::kDvbT &&
        multiplex.frequency < 230'000'000) {
      ++seven;
      continue;
    }
    EXPECT_EQ(multiplex.bandwidth_mhz, 8u) << multiplex.name;
  }
  EXPECT_EQ(seven, 1);
}

// Every board names an air for its region, and its tuner chip answers the probe with a kind
// its product id allows (kinds 3 and 6 are found from 2 or 4).
TEST(ShippedAirTest, EveryBoardNamesItsRegionsAirAndAChipItsProductIdAllows) {
  // Each shipped board must load and name an air that loads, and that air must fit its baseband
  // standard: north-america for NTSC-M, europe for any other.
  for (const std::string& name : BoardFile::Names()) {
    SCOPED_TRACE(name);
    std::string error;
    const auto board = BoardFile::Find(name, &error);
    ASSERT_TRUE(board) << error;
    ASSERT_FALSE(board->air.empty());
    const auto air = AirFile::Load(board->air, &error);
    ASSERT_TRUE(air) << error;
    EXPECT_EQ(air->name,
              board->baseband_signal == AnalogStandard::kNtscM ? "north-america" : "europe");
    // The top four bits of the product id index a 16-entry table, so every id has an entry: 0x0xxx
    // gives kind 1, 0x1xxx 2, 0x2xxx 4, 0x3xxx 5, and any higher nibble 0.
    const int named_kind = std::array{
        1, 2, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}[board->board.identity.product_id >> 12];
    // A board without a tuner chip must not carry a product id that names kind 2 or 4.
    if (!board->tuner_chip) {
      EXPECT_NE(named_kind == 2 || named_kind == 4, true) << "a pair-table kind without a chip";
      continue;
    }
    // The shadow-register chip is not probed: its product id names it.
    if (*board->tuner_chip == 5) {
      EXPECT_EQ(named_kind, 5);
      continue;
    }
    // Other chips are built from their kind and, probed from the kind the product id names, must
    // answer with the board's own kind.
    const auto chip = PairTableTunerChip::Make(*board->tuner_chip);
    ASSERT_TRUE(chip);
    EXPECT_EQ(ProbedKind(*chip, named_kind), *board->tuner_chip);
  }
}

// Together the shipped boards must cover exactly the chip kinds 2 to 6; boards without a chip add
// nothing to the set.
TEST(ShippedAirTest, EveryTunerKindIsOnAShippedBoard) {
  std::set<int> kinds;
  for (const std::string& name : BoardFile::Names()) {
    std::string error;
    const auto board = BoardFile::Find(name, &error);
    ASSERT_TRUE(board) << error;
    if (board->tuner_chip) kinds.insert(*board->tuner_chip);
  }
  EXPECT_EQ(kinds, (std::set<int>{2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace tvb::sim::testing
