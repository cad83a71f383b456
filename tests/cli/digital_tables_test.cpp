// What the digital commands compute without a device: the ATSC rasters and modulation names,
// whole packets out of unaligned frames with the continuity count, the services read from a
// multiplex's tables, and DVBv5 channel files written and read back.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "cli/bda_guids.h"
#include "cli/channel_file.h"
#include "cli/digital_channels.h"
#include "cli/digital_pairs.h"
#include "cli/modulation_names.h"
#include "cli/service_tables.h"
#include "cli/transport_packets.h"
#include "cli/tune_attempts.h"
#include "sim/air_file.h"
#include "sim/board_file.h"
#include "sim/reception.h"
#include "sim/transport_stream_generator.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

using Tables = sim::TransportStreamGenerator::Tables;

// --- Rasters and modulations ----------------------------------------------------------------

struct RasterCase {
  const char* channel;
  bool cable;
  std::uint32_t centre;  // 0: not on the raster
};

constexpr RasterCase kRaster[] = {
    {"2", false, 57'000'000},
    {"4", false, 69'000'000},
    {"5", false, 79'000'000},
    {"6", false, 85'000'000},
    {"7", false, 177'000'000},
    {"8", false, 183'000'000},
    {"13", false, 213'000'000},
    {"14", false, 473'000'000},
    {"27", false, 551'000'000},
    {"69", false, 803'000'000},
    {"1", false, 0},
    {"70", false, 0},
    {"E21", false, 0},
    {"1", true, 75'000'000},
    {"14", true, 123'000'000},
    {"80", true, 561'000'000},
    {"100", true, 651'000'000},
    {"125", true, 801'000'000},
    {"126", true, 0},
};

// Each raster case is looked up by its text name on the broadcast or the cable raster; a zero
// centre means Find must return nothing. The broadcast centres step by 6 MHz within each band:
// channel 7 at 177 MHz plus six steps reaches 13 at 213 MHz, and 14 at 473 MHz plus 55 steps
// reaches 69 at 803 MHz. Names 1 and 70 fall outside the broadcast raster, E21 belongs to no ATSC
// raster, and 126 falls past the cable raster's end.
TEST(DigitalChannelsTest, ChannelCentresOfBothAtscRasters) {
  for (const RasterCase& c : kRaster) {
    // Channel names such as 1 and 14 appear on both rasters, so the trace names the raster too.
    SCOPED_TRACE(std::string(c.channel) + (c.cable ? " cable" : " broadcast"));
    const std::optional<ChannelPlan::Channel> found =
        DigitalChannels::Find(c.channel, DigitalDelivery::kAtsc, c.cable);
    if (c.centre == 0) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->frequency, c.centre);
      // Every channel on either ATSC raster is 6 MHz wide.
      EXPECT_EQ(DigitalChannels::WidthMhz(*found), 6u);
    }
  }
  const std::vector<ChannelPlan::Channel> broadcast =
      DigitalChannels::Raster(DigitalDelivery::kAtsc, false);
  // 68 entries are channels 2 to 69 inclusive, listed from channel 2 up to channel 69 at 803 MHz.
  ASSERT_EQ(broadcast.size(), 68u);
  EXPECT_EQ(broadcast.front().name, "2");
  EXPECT_EQ(broadcast.back().frequency, 803'000'000u);
  const std::vector<ChannelPlan::Channel> cable =
      DigitalChannels::Raster(DigitalDelivery::kAtsc, true);
  // The cable raster holds channels 1 to 125.
  EXPECT_EQ(cable.size(), 125u);
  // Each cable entry must lie above the one before it, so the raster comes back in strictly rising
  // frequency order with no shared centres.
  for (std::size_t i = 1; i < cable.size(); ++i) {
    EXPECT_GT(cable[i].frequency, cable[i - 1].frequency) << cable[i].name;
  }
}

// DVB-T's raster has 7 MHz channels in VHF and 8 MHz ones in UHF; DVB-C's takes the 8 MHz
// channels of the cable plan. The tuner filter takes DVB at the centre, ATSC at the carrier.
TEST(DigitalChannelsTest, EuropeanRastersCentreEachChannelInItsWidth) {
  struct Case {
    const char* channel;
    DigitalDelivery delivery;
    std::uint32_t centre;  // 0: not on the raster
    std::uint32_t width_mhz;
  };
  // DVB-T names take an optional E and any case. E5 to E12 step by 7 MHz (177.5 + 7 × 7 = 226.5
  // MHz), and E21 to E69 step by 8 MHz (474 + 48 × 8 = 858 MHz). The S names are found only under
  // DVB-C, and only for the 8 MHz ones.
  const Case cases[] = {
      {"E5", DigitalDelivery::kDvbT, 177'500'000, 7},
      {"E12", DigitalDelivery::kDvbT, 226'500'000, 7},
      {"E21", DigitalDelivery::kDvbT, 474'000'000, 8},
      {"26", DigitalDelivery::kDvbT, 514'000'000, 8},
      {"e69", DigitalDelivery::kDvbT, 858'000'000, 8},
      {"S21", DigitalDelivery::kDvbT, 0, 0},
      {"S21", DigitalDelivery::kDvbC, 306'000'000, 8},
      {"S26", DigitalDelivery::kDvbC, 346'000'000, 8},
      {"S41", DigitalDelivery::kDvbC, 466'000'000, 8},
      {"E45", DigitalDelivery::kDvbC, 666'000'000, 8},
      {"S11", DigitalDelivery::kDvbC, 0, 0},  // a 7 MHz cable channel
      {"E5", DigitalDelivery::kDvbC, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + std::string(DeliveryName(c.delivery)));
    const std::optional<ChannelPlan::Channel> found =
        DigitalChannels::Find(c.channel, c.delivery, false);
    if (c.centre == 0) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->frequency, c.centre);
    EXPECT_EQ(DigitalChannels::WidthMhz(*found), c.width_mhz);
    // For DVB the tuner frequency equals the channel centre.
    EXPECT_EQ(DigitalChannels::TunerFrequency(c.delivery, c.centre), c.centre);
  }
  // For ATSC the tuner is set 1.75 MHz below the centre, so channel 8 at 183 MHz tunes at 181.25
  // MHz.
  EXPECT_EQ(DigitalChannels::TunerFrequency(DigitalDelivery::kAtsc, 183'000'000), 181'250'000u);
  const std::vector<ChannelPlan::Channel> dvbc =
      DigitalChannels::Raster(DigitalDelivery::kDvbC, false);
  // The DVB-C raster runs S21 to S41 and then E21 to E69 with no gap: S41 at 466 MHz is followed
  // by E21 at 474 MHz, so every neighbour is 8 MHz apart.
  ASSERT_EQ(dvbc.size(), 21u + 49u);  // S21-S41, E21-E69
  for (std::size_t i = 1; i < dvbc.size(); ++i) {
    EXPECT_EQ(dvbc[i].frequency - dvbc[i - 1].frequency, 8'000'000u) << dvbc[i].name;
  }
}

// The shipped airs' multiplexes sit on the channel centres of their raster with its width:
// 8-VSB on the ATSC broadcast raster, QAM on the cable one, DVB-T and DVB-C on the European
// ones; ATSC services' names fit ATSC's short names.
TEST(DigitalChannelsTest, ShippedMultiplexesSitOnTheirRaster) {
  // Both air files are loaded from the default board-file directory; a load failure reports its
  // error text.
  for (const char* name : {"north-america.air", "europe.air"}) {
    SCOPED_TRACE(name);
    std::string error;
    const std::optional<sim::Air> air =
        sim::AirFile::Load(sim::BoardFile::DefaultDirectory() / name, &error);
    ASSERT_TRUE(air) << error;
    ASSERT_FALSE(air->multiplexes.empty());
    for (const sim::Multiplex& multiplex : air->multiplexes) {
      SCOPED_TRACE(multiplex.name);
      // Every delivery other than DVB-T and DVB-C, whether 8-VSB or QAM, maps to ATSC here.
      const DigitalDelivery delivery =
          multiplex.delivery == sim::Delivery::kDvbT   ? DigitalDelivery::kDvbT
          : multiplex.delivery == sim::Delivery::kDvbC ? DigitalDelivery::kDvbC
                                                       : DigitalDelivery::kAtsc;
      // The cable flag is true for every delivery except 8-VSB, so ATSC QAM multiplexes are
      // checked against the cable raster.
      const bool cable = multiplex.delivery != sim::Delivery::kVsb8;
      bool on_raster = false;
      // A multiplex is on the raster only if one channel matches both its frequency and its width.
      for (const ChannelPlan::Channel& channel : DigitalChannels::Raster(delivery, cable)) {
        on_raster = on_raster || (channel.frequency == multiplex.frequency &&
                                  DigitalChannels::WidthMhz(channel) == multiplex.bandwidth_mhz);
      }
      EXPECT_TRUE(on_raster);
      const auto settings = sim::Reception::GeneratedStream(multiplex);
      // A non-empty service_name replaces the multiplex name as the base of each service's name.
      const std::string& base =
          multiplex.service_name.empty() ? multiplex.name : multiplex.service_name;
      // Services are numbered from 1, and each name is the base, a space and the number.
      for (std::uint32_t service = 1; service <= multiplex.services; ++service) {
        EXPECT_EQ(sim::TransportStreamGenerator::ServiceName(settings, service),
                  base + " " + std::to_string(service));
      }
    }
  }
}

// Which pair a command tunes with: the receiver and delivery asked for, else a QAM modulation
// takes the QAM tuner, else the first pair; what a board lacks is refused naming what it has.
TEST(DigitalPairsTest, ChooseByReceiverDeliveryAndModulation) {
  // Builds a pair from the link, a receiver name derived from it, the demodulator node, a constant
  // 1, the delivery and the receiver number.
  const auto pair = [](const char* link, const ks::Guid& node, DigitalDelivery delivery,
                       std::uint32_t receiver) {
    return DigitalPair{link, std::string(link) + " receiver", node, 1, delivery, receiver};
  };
  // This ATSC board has two pairs on receiver 1, with 8-VSB listed ahead of QAM. The DVB board
  // holds DVB-T and DVB-C, and the dual board only receiver 2.
  const std::vector<DigitalPair> atsc = {
      pair("8vsb", bda::KSNODE_BDA_8VSB_DEMODULATOR, DigitalDelivery::kAtsc, 1),
      pair("qam", bda::KSNODE_BDA_QAM_DEMODULATOR, DigitalDelivery::kAtsc, 1)};
  const std::vector<DigitalPair> dvb = {
      pair("cofdm", bda::KSNODE_BDA_COFDM_DEMODULATOR, DigitalDelivery::kDvbT, 1),
      pair("dvbc", bda::KSNODE_BDA_QAM_DEMODULATOR, DigitalDelivery::kDvbC, 1)};
  const std::vector<DigitalPair> dual = {
      pair("second", bda::KSNODE_BDA_COFDM_DEMODULATOR, DigitalDelivery::kDvbT, 2)};
  struct Case {
    const char* name;
    const std::vector<DigitalPair>* pairs;
    // Designated initialisers set only the receiver, delivery or modulation asked for; an empty
    // choice takes the defaults.
    PairChoice choice;
    const char* chosen;   // the tuner link; nullptr: refused
    const char* refusal;  // part of the message
  };
  // A DVB board given a QAM modulation picks the DVB-C pair. With no receiver asked for, the dual
  // board falls to its only pair. A refusal names board b and lists what the board has.
  const Case cases[] = {
      {"atsc_default", &atsc, {}, "8vsb", nullptr},
      {"atsc_qam", &atsc, {.modulation = bda::BDA_MOD_64QAM}, "qam", nullptr},
      {"atsc_vsb", &atsc, {.modulation = bda::BDA_MOD_8VSB}, "8vsb", nullptr},
      {"dvb_default", &dvb, {}, "cofdm", nullptr},
      {"dvb_qam_is_cable", &dvb, {.modulation = bda::BDA_MOD_256QAM}, "dvbc", nullptr},
      {"dvb_cable", &dvb, {.delivery = DigitalDelivery::kDvbC}, "dvbc", nullptr},
      {"dvb_terrestrial", &dvb, {.delivery = DigitalDelivery::kDvbT}, "cofdm", nullptr},
      {"dvb_no_atsc",
       &dvb,
       {.delivery = DigitalDelivery::kAtsc},
       nullptr,
       "board b receives dvbt and dvbc, not atsc"},
      {"atsc_no_dvbc",
       &atsc,
       {.delivery = DigitalDelivery::kDvbC},
       nullptr,
       "board b receives atsc, not dvbc"},
      {"dual_second", &dual, {.receiver = 2}, "second", nullptr},
      {"dual_default", &dual, {}, "second", nullptr},
      {"dual_no_first",
       &dual,
       {.receiver = 1},
       nullptr,
       "board b has no receiver 1 (receivers: 2)"},
      {"single_no_second",
       &dvb,
       {.receiver = 2},
       nullptr,
       "board b has no receiver 2 (receivers: 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigitalPair chosen;
    // Choose either fills chosen or returns a Failure, and the test checks one outcome per case.
    const std::optional<Failure> failure = DigitalPairs::Choose(*c.pairs, c.choice, "b", &chosen);
    if (c.chosen != nullptr) {
      ASSERT_FALSE(failure) << failure->what;
      EXPECT_EQ(chosen.tuner_link, c.chosen);
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->what, c.refusal);
    }
  }
}

// DVB-C is searched over the common constellations and symbol rates unless they are given; the
// constellation changes fastest, so the most used pairs come first.
TEST(TuneAttemptsTest, CableSearchesWhatIsNotGiven) {
  using Attempts = std::vector<std::pair<std::int32_t, std::uint32_t>>;
  // Reduces each attempt to its modulation and symbol rate so whole lists can be compared.
  const auto pairs = [](const std::vector<TuneAttempt>& attempts) {
    Attempts out;
    for (const TuneAttempt& a : attempts) out.emplace_back(a.modulation, a.symbol_rate);
    return out;
  };
  // Given neither value, the search makes four attempts: 256-QAM then 64-QAM at 6900 kS/s, then
  // the same two at 6875 kS/s.
  EXPECT_EQ(pairs(TuneAttempts::Cable(bda::BDA_MOD_NOT_SET, std::nullopt)),
            (Attempts{{bda::BDA_MOD_256QAM, 6'900'000},
                      {bda::BDA_MOD_64QAM, 6'900'000},
                      {bda::BDA_MOD_256QAM, 6'875'000},
                      {bda::BDA_MOD_64QAM, 6'875'000}}));
  // A given constellation is kept, and only the two symbol rates are tried.
  EXPECT_EQ(pairs(TuneAttempts::Cable(bda::BDA_MOD_128QAM, std::nullopt)),
            (Attempts{{bda::BDA_MOD_128QAM, 6'900'000}, {bda::BDA_MOD_128QAM, 6'875'000}}));
  // Given both values, the search makes exactly one attempt.
  EXPECT_EQ(pairs(TuneAttempts::Cable(bda::BDA_MOD_64QAM, 5'217'000)),
            (Attempts{{bda::BDA_MOD_64QAM, 5'217'000}}));
  // Without a given rate, the text lists both searched rates.
  EXPECT_EQ(TuneAttempts::SymbolRateText(std::nullopt), "6900/6875 kS/s");
  EXPECT_EQ(TuneAttempts::SymbolRateText(5'217'000), "5217 kS/s");
}

TEST(ModulationNamesTest, OptionsAndNames) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
    const char* name;
  };
  // Parsing ignores case; auto maps to the not-set value, and unknown or empty text maps to
  // nothing.
  const Case cases[] = {
      {"8vsb", bda::BDA_MOD_8VSB, "8-VSB"},       {"QAM64", bda::BDA_MOD_64QAM, "64-QAM"},
      {"qam256", bda::BDA_MOD_256QAM, "256-QAM"}, {"auto", bda::BDA_MOD_NOT_SET, "auto"},
      {"qam128", bda::BDA_MOD_128QAM, "128-QAM"}, {"Qam16", bda::BDA_MOD_16QAM, "16-QAM"},
      {"qam512", std::nullopt, nullptr},          {"", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseModulation(c.text), c.value);
    if (c.value) {
      EXPECT_EQ(ModulationName(*c.value), c.name);
    }
  }
  // A value with no name is printed as its number.
  EXPECT_EQ(ModulationName(9), "9");
}

// --- Whole packets ---------------------------------------------------------------------------

std::vector<std::uint8_t> Generated(std::size_t packets,
                                    sim::TransportStreamGenerator::Settings settings = {}) {
  // Each 188-byte slot of the buffer is filled by one NextPacket call. The fixed span extent
  // assumes kPacketSize is 188.
  sim::TransportStreamGenerator generator(settings);
  std::vector<std::uint8_t> stream(packets * TransportPackets::kPacketSize);
  for (std::size_t i = 0; i < packets; ++i) {
    generator.NextPacket(std::span<std::uint8_t, 188>(stream.data() + i * 188, 188));
  }
  return stream;
}

// Fed in pieces of every size, an aligned stream comes out whole and unchanged, but for its
// last packet, which waits for the next one's sync byte.
TEST(TransportPacketsTest, AlignedStreamPassesUnchangedInPiecesOfAnySize) {
  // 64 packets make 12032 bytes. The piece sizes cover a single byte, sizes around one packet, and
  // 60160 bytes (320 packets), which takes the whole stream at once.
  const std::vector<std::uint8_t> stream = Generated(64);
  for (const std::size_t piece : {1u, 7u, 187u, 188u, 189u, 1000u, 60160u}) {
    SCOPED_TRACE(piece);
    TransportPackets packets;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is clipped to the bytes that are left.
      const auto bytes =
          std::span<const std::uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at));
      const std::span<const std::uint8_t> whole = packets.Take(bytes);
      // Take only ever releases whole packets.
      EXPECT_EQ(whole.size() % 188, 0u);
      out.insert(out.end(), whole.begin(), whole.end());
    }
    // All 64 packets except the last come out, 63 in all, byte for byte.
    EXPECT_EQ(out, std::vector<std::uint8_t>(stream.begin(), stream.end() - 188));
    EXPECT_EQ(packets.packets(), 63u);
    EXPECT_EQ(packets.skipped_bytes(), 0u);
    EXPECT_EQ(packets.continuity_errors(), 0u);
  }
}

// A stream that starts inside a packet, or loses bytes, resumes at the next packet, also when
// it comes a byte at a time; what was skipped is counted, and the counter gap shows as a
// continuity error.
TEST(TransportPacketsTest, ResyncsAndCountsWhatItSkipped) {
  // 40 packets are generated.
  const std::vector<std::uint8_t> stream = Generated(40);
  struct Case {
    const char* name;
    std::size_t damaged;   // the packet that loses bytes
    std::size_t cut_from;  // where in it
    std::size_t cut_bytes;
    std::uint64_t continuity_errors;
  };
  // Starting 100 bytes into the first packet, and 50 bytes lost in packet 10.
  const Case cases[] = {{"start_inside_a_packet", 0, 0, 100, 0},
                        {"bytes_lost_mid_stream", 10, 20, 50, 1}};
  for (const Case& c : cases) {
    // For the mid-stream case the cut starts at 10 × 188 + 20 = 1900. That leaves 138 bytes of
    // packet 10, and 188 − 50 of them are counted as skipped. The start case leaves 88 bytes of
    // packet 0 to skip.
    const std::size_t at = c.damaged * 188 + c.cut_from;
    std::vector<std::uint8_t> damaged = stream;
    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                  damaged.begin() + static_cast<std::ptrdiff_t>(at + c.cut_bytes));
    // What comes out: every packet but the damaged one and the last, which waits.
    std::vector<std::uint8_t> expected(stream.begin(), stream.end() - 188);
    // The damaged packet is dropped from the expected output, which leaves 40 − 2 = 38 packets.
    const auto first = expected.begin() + static_cast<std::ptrdiff_t>(c.damaged * 188);
    expected.erase(first, first + 188);
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? " byte by byte" : " at once"));
      TransportPackets packets;
      std::vector<std::uint8_t> out;
      // When split, the stream is fed one byte per call; otherwise the whole damaged stream goes
      // in a single Take.
      for (std::size_t from = 0; from < damaged.size(); from += split ? 1 : damaged.size()) {
        const std::span<const std::uint8_t> whole =
            packets.Take(std::span(damaged).subspan(from, split ? 1 : damaged.size()));
        out.insert(out.end(), whole.begin(), whole.end());
      }
      EXPECT_EQ(out, expected);
      EXPECT_EQ(packets.packets(), 38u);
      EXPECT_EQ(packets.skipped_bytes(), 188u - c.cut_bytes);
      // A stream cut at its start has no earlier counter to compare with, so it gets no error.
      // Losing packet 10 makes the counter jump from 9 to 11.
      EXPECT_EQ(packets.continuity_errors(), c.continuity_errors);
    }
  }
}

// --- Service tables --------------------------------------------------------------------------

struct NamingCase {
  const char* name;
  Tables tables;
  std::uint32_t services;
  std::vector<std::string> names;
  std::vector<std::string> vchannels;
  std::optional<std::uint8_t> modulation_mode;  // as the VCT states it
};

class ServiceTablesTest : public ::testing::TestWithParam<NamingCase> {};

// libdvbv5 reads the generated PAT with the VCT or the SDT, also fed a byte at a time.
TEST_P(ServiceTablesTest, ReadsTheProgramsAndTheirNames) {
  // Every case generates KVTB on major channel 8. The modulation mode defaults to 0x04 when the
  // case expects none.
  const NamingCase& c = GetParam();
  const std::vector<std::uint8_t> stream =
      Generated(64, {.services = c.services,
                     .tables = c.tables,
                     .name = "KVTB",
                     .major_channel = 8,
                     .modulation_mode = c.modulation_mode.value_or(0x04)});
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "byte by byte" : "at once");
    ServiceTables tables;
    TransportPackets packets;
    if (split) {
      // Byte by byte, each byte passes through TransportPackets first, and the tables take
      // whatever whole packets it releases, often none. At once, the aligned stream goes to the
      // tables directly.
      for (const std::uint8_t byte : stream) tables.Take(packets.Take({&byte, 1}));
    } else {
      tables.Take(stream);
    }
    // Complete requires the programs and their names to be known.
    ASSERT_TRUE(tables.Complete());
    const std::vector<Service> services = tables.Services();
    ASSERT_EQ(services.size(), c.services);
    for (std::size_t i = 0; i < services.size(); ++i) {
      // Programs come back in order, numbered from 1.
      EXPECT_EQ(services[i].program, i + 1);
      EXPECT_EQ(services[i].name, c.names[i]);
      EXPECT_EQ(services[i].vchannel, c.vchannels[i]);
    }
    // The DVB case expects no mode even though the generator was given one.
    EXPECT_EQ(tables.modulation_mode(), c.modulation_mode);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ServiceTablesTest,
    ::testing::Values(NamingCase{"atsc_terrestrial",
                                 Tables::kAtscTerrestrial,
                                 2,
                                 {"KVTB 1", "KVTB 2"},
                                 {"8.1", "8.2"},
                                 0x04},
                      NamingCase{"atsc_cable", Tables::kAtscCable, 1, {"KVTB 1"}, {"8.1"}, 0x02},
                      NamingCase{
                          "dvb", Tables::kDvb, 2, {"KVTB 1", "KVTB 2"}, {"", ""}, std::nullopt}),
    CaseName());

// Without naming tables the programs are known, their names are not.
TEST(ServiceTablesTest, ProgramsWithoutNamesAreIncomplete) {
  ServiceTables tables;
  // Only the service count is set, so the generated tables are the default ones.
  tables.Take(Generated(64, {.services = 2}));
  EXPECT_FALSE(tables.Complete());
  const std::vector<Service> services = tables.Services();
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[1].program, 2u);
  // The program is listed, but its name stays empty.
  EXPECT_EQ(services[1].name, "");
}

// A stream that ffmpeg made carries its own PAT and SDT.
class FfmpegStreamTest : public ScratchTest {};

TEST_F(FfmpegStreamTest, ServiceTablesReadFfmpegsServiceName) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string ts = Path("in.ts");
  // One second of a 160x120 test pattern at 10 fps, MPEG-2 coded, with the service name Probe.
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v mpeg2video "
      "-metadata service_name=Probe -f mpegts " +
      ts;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadFile(ts);
  ServiceTables tables;
  TransportPackets packets;
  // The ffmpeg file goes through TransportPackets before the tables, so its alignment and
  // continuity are checked too.
  tables.Take(
      packets.Take(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  ASSERT_TRUE(tables.Complete());
  ASSERT_EQ(tables.Services().size(), 1u);
  EXPECT_EQ(tables.Services()[0].name, "Probe");
  EXPECT_EQ(packets.skipped_bytes(), 0u);
  EXPECT_EQ(packets.continuity_errors(), 0u);
}

// --- Channel files ---------------------------------------------------------------------------

class ChannelFileTest : public ScratchTest {};

TEST_F(ChannelFileTest, WrittenEntriesReadBackAndAreFoundByNameOrVirtualChannel) {
  // Fields in order are name, frequency, modulation, program and virtual channel, then delivery,
  // bandwidth in MHz and symbol rate. The first four entries leave the last three at their
  // defaults.
  const std::vector<ChannelEntry> entries = {
      {"KVTB 1", 183'000'000, bda::BDA_MOD_8VSB, 1, "8.1"},
      {"KVTB 2", 183'000'000, bda::BDA_MOD_8VSB, 2, "8.2"},
      {"CAB80 1", 561'000'000, bda::BDA_MOD_64QAM, 1, "1.1"},
      {"CB100 1", 651'000'000, bda::BDA_MOD_256QAM, 1, ""},
      {"Bouquet 7 1", 191'500'000, bda::BDA_MOD_NOT_SET, 1, "", DigitalDelivery::kDvbT, 7},
      {"Kabel 346 2", 346'000'000, bda::BDA_MOD_64QAM, 2, "", DigitalDelivery::kDvbC, 0, 6'875'000},
  };
  std::ostringstream text;
  // Write returns a Failure only on error, so an empty result means success.
  ASSERT_FALSE(ChannelFile::Write(entries, text));
  // The DVBv5 format: one section per service, its properties indented below it.
  EXPECT_NE(text.str().find("[KVTB 2]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("DELIVERY_SYSTEM = ATSC"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("MODULATION = QAM/64"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("DELIVERY_SYSTEM = DVBT"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("BANDWIDTH_HZ = 7000000"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("DELIVERY_SYSTEM = DVBC/ANNEX_A"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("SYMBOL_RATE = 6875000"), std::string::npos) << text.str();
  // The text is written to a scratch file so that Read parses it from disk.
  WriteFile(Path("channels.conf"), text.str());

  std::vector<ChannelEntry> read;
  ASSERT_FALSE(ChannelFile::Read(Path("channels.conf"), &read));
  ASSERT_EQ(read.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(read[i].name, entries[i].name);
    EXPECT_EQ(read[i].frequency, entries[i].frequency);
    EXPECT_EQ(read[i].modulation, entries[i].modulation);
    EXPECT_EQ(read[i].program, entries[i].program);
    EXPECT_EQ(read[i].vchannel, entries[i].vchannel);
    EXPECT_EQ(read[i].delivery, entries[i].delivery);
    EXPECT_EQ(read[i].bandwidth_mhz, entries[i].bandwidth_mhz);
    EXPECT_EQ(read[i].symbol_rate, entries[i].symbol_rate);
  }
  // Find matches either a service name or a virtual channel. The partial name KVTB matches
  // neither.
  EXPECT_EQ(ChannelFile::Find(read, "CB100 1")->frequency, 651'000'000u);
  EXPECT_EQ(ChannelFile::Find(read, "8.2")->program, 2u);
  EXPECT_FALSE(ChannelFile::Find(read, "KVTB"));
}

TEST_F(ChannelFileTest, FilesWithoutChannelsAreRefused) {
  std::vector<ChannelEntry> read;
  // A missing file is refused with a message containing "cannot read".
  const std::optional<Failure> missing = ChannelFile::Read(Path("none.conf"), &read);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->what.find("cannot read"), std::string::npos) << missing->what;
  // A file holding only a comment line is refused as well, and read is left empty.
  WriteFile(Path("empty.conf"), "# nothing\n");
  const std::optional<Failure> empty = ChannelFile::Read(Path("empty.conf"), &read);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace tvb::cli::testing
