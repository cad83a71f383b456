// Digital TV through the tool: the tune options, each bad value refused in one line; and end to
// end on the ATSC boards and their North-American air: a tuned multiplex's stream comes out
// packet for packet as the multiplex sends it, the scans find exactly the air's multiplexes
// with their services, the channel file they write tunes a service again, and a removal during
// a tune ends it with one line and whole packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/channel_plan.h"
#include "cli/digital_channels.h"
#include "cli/frequency_text.h"
#include "cli/service_tables.h"
#include "cli/tool.h"
#include "cli/transport_packets.h"
#include "sim/air_file.h"
#include "sim/board_file.h"
#include "sim/reception.h"
#include "sim/transport_stream_generator.h"
#include "tests/cli/signal_stream.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

// --- Options ---------------------------------------------------------------------------------

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // part of the one error line
};

const OptionCase kOptions[] = {
    {"nothing_to_tune", {"tune"}, "what to tune"},
    {"channel_off_the_broadcast_raster",
     {"tune", "--channel", "70"},
     "no channel 70 on the ATSC broadcast raster"},
    {"channel_off_the_cable_raster",
     {"tune", "--channel", "126", "--cable"},
     "no channel 126 on the ATSC cable raster"},
    {"channel_of_no_raster", {"tune", "--channel", "E99"}, "no channel E99 on the ATSC"},
    {"european_channel_for_atsc",
     {"tune", "--channel", "E21", "--delivery", "atsc"},
     "no channel E21 on the ATSC broadcast raster"},
    {"bad_delivery", {"tune", "--channel", "8", "--delivery", "isdbt"}, "unknown delivery system"},
    {"bad_bandwidth", {"tune", "--channel", "8", "--bandwidth", "5"}, "--bandwidth"},
    {"bad_receiver", {"tune", "--channel", "8", "--receiver", "3"}, "--receiver"},
    {"symbol_rate_too_high",
     {"tune", "--channel", "8", "--symbol-rate", "7.3M"},
     "symbol rate 7.3M is not 1M to 7.2M"},
    {"symbol_rate_in_kilo_without_unit",
     {"tune", "--channel", "8", "--symbol-rate", "6900"},
     "symbol rate 6900"},
    {"bad_frequency", {"tune", "--frequency", "183 furlongs"}, "unknown frequency"},
    {"frequency_and_channel", {"tune", "--frequency", "183M", "--channel", "8"}, "excludes"},
    {"bad_modulation",
     {"tune", "--channel", "8", "--modulation", "qam512"},
     "unknown modulation qam512"},
    {"service_without_channels", {"tune", "--service", "KVTB 1"}, "--channels"},
    {"channels_without_service",
     {"tune", "--channels", "channels.conf"},
     "--channels needs --service"},
    {"no_packets", {"tune", "--channel", "8", "--packets", "0"}, "--packets"},
    {"packets_and_duration",
     {"tune", "--channel", "8", "--packets", "5", "--duration", "1"},
     "excludes"},
    {"negative_duration", {"tune", "--channel", "8", "--duration", "-1"}, "--duration"},
};

class TuneOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TuneOptionTest, RefusedInOneLine) {
  const ToolResult result = RunTool(GetParam().args);
  EXPECT_EQ(result.code, Tool::kUsage);
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = result.ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("tvbridge: ")) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Arguments, TuneOptionTest, ::testing::ValuesIn(kOptions), CaseName());

// Boards without a digital receiver say so in one line, and leave no file behind.
class NoDigitalTest : public ScratchTest {};

TEST_F(NoDigitalTest, AnalogBoardsHaveNoDigitalReceiver) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tune", "--board", "capture-stick", "--channel", "8", "--ts",
                                 Path("out.ts")},
        std::vector<std::string>{"scan", "--digital", "--board", "capture-stick"}}) {
    SCOPED_TRACE(args.front());
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.code, Tool::kFailure);
    ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find("board capture-stick has no digital TV receiver"), std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.ts")));
}

// --- End to end on the ATSC boards ------------------------------------------------------------

class DigitalTvTest : public ScratchTest, public ::testing::WithParamInterface<std::string> {
 protected:
  ToolResult Run(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--board", GetParam()});
    return RunTool(args);
  }

  std::string MakeSignal() {
    WriteSignalTs(Path("in.ts"));
    return Path("in.ts");
  }
};

// The tuned multiplex sends the given file; what comes out starts at a packet boundary and is
// the file's packets in order, the file repeated where it loops.
TEST_P(DigitalTvTest, TuneWritesTheMultiplexsPacketsInOrder) {
  const std::vector<std::string> input = Packets(ReadFile(MakeSignal()));
  ASSERT_GT(input.size(), 100u);
  const std::string ts = Path("out.ts");
  const std::uint64_t count = 3 * input.size() / 2;
  const ToolResult result = Run({"tune", "--signal-ts", Path("in.ts"), "--channel", "8",
                                 "--packets", std::to_string(count), "--ts", ts});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string bytes = ReadFile(ts);
  ASSERT_EQ(bytes.size(), count * kPacketSize);
  // The demodulator's lock came some packets into the file.
  EXPECT_TRUE(IsTheSignalLooped(input, Packets(bytes)));
}

// Standard output carries the stream for a player; the multiplex is named by frequency.
TEST_P(DigitalTvTest, TuneToStandardOutputByFrequencyAndModulation) {
  const ToolResult result =
      Run({"tune", "--frequency", "551M", "--modulation", "8vsb", "--packets", "640"});
  ASSERT_EQ(result.code, 0) << result.err;
  ASSERT_EQ(result.out.size(), 640 * kPacketSize);
  ServiceTables tables;
  TransportPackets packets;
  tables.Take(packets.Take(
      std::span(reinterpret_cast<const std::uint8_t*>(result.out.data()), result.out.size())));
  EXPECT_EQ(packets.skipped_bytes(), 0u);
  EXPECT_EQ(packets.continuity_errors(), 0u);
  ASSERT_TRUE(tables.Complete());
  EXPECT_EQ(tables.Services().front().name, "KEST 1");
}

// A multiplex asked for with another modulation does not lock, and the tune says so.
TEST_P(DigitalTvTest, TheWrongModulationDoesNotLock) {
  const ToolResult result =
      Run({"tune", "--channel", "8", "--modulation", "qam256", "--ts", Path("out.ts")});
  EXPECT_EQ(result.code, Tool::kFailure);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find("no multiplex locked at 183 MHz (256-QAM)"), std::string::npos)
      << result.err;
}

// Each raster's scan lists exactly the air's multiplexes of its modulations, with the
// services their tables name; the channel file it writes tunes each service again.
TEST_P(DigitalTvTest, ScansFindTheAirsMultiplexesAndTheirChannelFileTunes) {
  using Row = std::tuple<std::string, std::string, std::string>;  // frequency, modulation, name
  std::set<Row> expected[2];
  for (const sim::Multiplex& multiplex : ShippedAir("north-america.air").multiplexes) {
    const bool cable = multiplex.delivery != sim::Delivery::kVsb8;
    const auto settings = sim::Reception::GeneratedStream(multiplex);
    for (std::uint32_t service = 1; service <= multiplex.services; ++service) {
      expected[cable].insert({FrequencyText(multiplex.frequency),
                              std::string(sim::NameOf(multiplex.delivery)),
                              sim::TransportStreamGenerator::ServiceName(settings, service)});
    }
  }
  for (const bool cable : {false, true}) {
    SCOPED_TRACE(cable ? "cable" : "broadcast");
    std::vector<std::string> args = {"scan", "--digital"};
    if (cable) args.push_back("--cable");
    const ToolResult table = Run(args);
    ASSERT_EQ(table.code, 0) << table.err;
    std::set<Row> found;
    for (const ChannelPlan::Channel& channel :
         DigitalChannels::Raster(DigitalDelivery::kAtsc, cable)) {
      std::istringstream lines(table.out);
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, number, unit, modulation, quality, program, vchannel, service;
        words >> name >> number >> unit >> modulation >> quality >> program >> vchannel;
        std::getline(words >> std::ws, service);
        if (name == channel.name && number + " " + unit == FrequencyText(channel.frequency)) {
          found.insert({number + " " + unit, modulation, service});
        }
      }
    }
    EXPECT_EQ(found, expected[cable]) << table.out;

    const std::string channels = Path(cable ? "cable.conf" : "broadcast.conf");
    args.insert(args.end(), {"-o", channels});
    const ToolResult file = Run(args);
    ASSERT_EQ(file.code, 0) << file.err;
    for (const Row& row : expected[cable]) {
      const std::string& name = std::get<2>(row);
      SCOPED_TRACE(name);
      const ToolResult tuned = Run({"tune", "--channels", channels, "--service", name, "--packets",
                                    "640", "--ts", Path("service.ts")});
      ASSERT_EQ(tuned.code, 0) << tuned.err;
      EXPECT_TRUE(NamesService(ReadFile(Path("service.ts")), name));
    }
  }
}

// Pulled out during a tune: one line says so, and the file holds the whole packets written.
TEST_P(DigitalTvTest, RemovalEndsTheTuneWithWholePackets) {
  const std::string ts = Path("out.ts");
  const ToolResult result =
      Run({"tune", "--channel", "8", "--unplug-after", "4", "--packets", "100000", "--ts", ts});
  EXPECT_EQ(result.code, Tool::kFailure);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find("the board was removed during the tune"), std::string::npos)
      << result.err;
  const std::string bytes = ReadFile(ts);
  EXPECT_GE(bytes.size(), 4 * 320 * kPacketSize - kPacketSize);
  EXPECT_LE(bytes.size(), 4 * 320 * kPacketSize);
  EXPECT_EQ(bytes.size() % kPacketSize, 0u);
  for (std::size_t at = 0; at < bytes.size(); at += kPacketSize) {
    ASSERT_EQ(bytes[at], '\x47') << "packet " << at / kPacketSize;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DigitalTvTest,
                         ::testing::Values("atsc-hybrid", "rev0-hybrid", "vsb-hybrid"), CaseName());

}  // namespace
}  // namespace tvb::cli::testing
