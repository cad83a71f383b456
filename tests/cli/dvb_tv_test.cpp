// Digital TV on the DVB boards and their European air, end to end through the tool: each
// receiver's scan finds exactly the air's multiplexes of its delivery system with their
// services, the channel file it writes tunes each service again, a tuned multiplex's stream
// comes out packet for packet as it is sent, and a multiplex asked for with another bandwidth
// or symbol rate does not lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/frequency_text.h"
#include "cli/service_tables.h"
#include "cli/tool.h"
#include "cli/transport_packets.h"
#include "sim/air.h"
#include "sim/reception.h"
#include "sim/transport_stream_generator.h"
#include "tests/cli/signal_stream.h"
#include "tests/cli/tool_runner.h"
#include "tests/support/case_name.h"

namespace tvb::cli::testing {
namespace {

using ::tvb::testing::CaseName;

struct ReceiverCase {
  const char* name;
  const char* board;
  std::vector<std::string> choice;  // the options that choose the receiver
  sim::Delivery delivery;
  // Whether the demodulator is set for the channel's bandwidth: the fixed-IF design takes any.
  bool bandwidth_programmed = true;
};

const ReceiverCase kReceivers[] = {
    {"hybrid_dvbt", "dvb-hybrid", {"--delivery", "dvbt"}, sim::Delivery::kDvbT},
    {"hybrid_dvbc", "dvb-hybrid", {"--delivery", "dvbc"}, sim::Delivery::kDvbC},
    {"dual_second_receiver", "dual-dvbt", {"--receiver", "2"}, sim::Delivery::kDvbT},
    {"fixed_if_dvbt", "dvbt-hybrid", {}, sim::Delivery::kDvbT, false},
};

class DvbTvTest : public ScratchTest, public ::testing::WithParamInterface<ReceiverCase> {
 protected:
  // The command with the board and the receiver's options.
  ToolResult Run(std::vector<std::string> args) {
    std::vector<std::string> chosen = {"--board", GetParam().board};
    chosen.insert(chosen.end(), GetParam().choice.begin(), GetParam().choice.end());
    args.insert(args.begin() + 1, chosen.begin(), chosen.end());
    return RunTool(args);
  }

  // The air's multiplexes of the receiver's delivery.
  static std::vector<sim::Multiplex> Multiplexes() {
    std::vector<sim::Multiplex> found;
    for (const sim::Multiplex& multiplex : ShippedAir("europe.air").multiplexes) {
      if (multiplex.delivery == GetParam().delivery) found.push_back(multiplex);
    }
    EXPECT_FALSE(found.empty());
    return found;
  }

  // The services of each multiplex, as the scan should list them: frequency and name.
  static std::set<std::pair<std::string, std::string>> ExpectedServices(
      const std::vector<sim::Multiplex>& multiplexes) {
    std::set<std::pair<std::string, std::string>> expected;
    for (const sim::Multiplex& multiplex : multiplexes) {
      const auto settings = sim::Reception::GeneratedStream(multiplex);
      for (std::uint32_t service = 1; service <= multiplex.services; ++service) {
        expected.insert({FrequencyText(multiplex.frequency),
                         sim::TransportStreamGenerator::ServiceName(settings, service)});
      }
    }
    return expected;
  }

  // The frequency and name of each row of a scan's table whose name is one of `expected`'s.
  static std::set<std::pair<std::string, std::string>> ListedServices(
      const std::string& table, const std::set<std::pair<std::string, std::string>>& expected,
      std::size_t* rows) {
    std::set<std::pair<std::string, std::string>> listed;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the summary
    std::getline(lines, line);  // the heading
    *rows = 0;
    for (; std::getline(lines, line); ++*rows) {
      for (const auto& [frequency, name] : expected) {
        if (line.find(" " + frequency + " ") != std::string::npos && line.ends_with(" " + name)) {
          listed.insert({frequency, name});
        }
      }
    }
    return listed;
  }

  // The options that tune `multiplex` by frequency with its own settings.
  static std::vector<std::string> TuneTo(const sim::Multiplex& multiplex) {
    std::vector<std::string> args = {"tune", "--frequency", std::to_string(multiplex.frequency)};
    if (multiplex.delivery == sim::Delivery::kDvbT) {
      args.insert(args.end(), {"--bandwidth", std::to_string(multiplex.bandwidth_mhz)});
    }
    return args;
  }
};

// The scan lists exactly the air's multiplexes of the receiver's delivery, each service once;
// the channel file it writes tunes each service again, and its stream names the service.
TEST_P(DvbTvTest, ScanFindsTheAirsMultiplexesAndItsChannelFileTunes) {
  const std::set<std::pair<std::string, std::string>> expected = ExpectedServices(Multiplexes());
  const ToolResult table = Run({"scan", "--digital"});
  ASSERT_EQ(table.code, 0) << table.err;
  std::size_t rows = 0;
  EXPECT_EQ(ListedServices(table.out, expected, &rows), expected) << table.out;
  EXPECT_EQ(rows, expected.size()) << table.out;

  const std::string channels = Path("channels.conf");
  const ToolResult file = Run({"scan", "--digital", "-o", channels});
  ASSERT_EQ(file.code, 0) << file.err;
  for (const auto& [frequency, name] : expected) {
    SCOPED_TRACE(name);
    const ToolResult tuned = Run({"tune", "--channels", channels, "--service", name, "--packets",
                                  "640", "--ts", Path("service.ts")});
    ASSERT_EQ(tuned.code, 0) << tuned.err;
    EXPECT_TRUE(NamesService(ReadFile(Path("service.ts")), name));
  }
}

// Each multiplex, sending a file of its own, comes out as the file's packets in order.
TEST_P(DvbTvTest, TuneWritesTheSignalsPacketsExactly) {
  WriteSignalTs(Path("in.ts"));
  const std::vector<std::string> input = Packets(ReadFile(Path("in.ts")));
  ASSERT_GT(input.size(), 100u);
  for (const sim::Multiplex& multiplex : Multiplexes()) {
    SCOPED_TRACE(multiplex.name);
    std::vector<std::string> args = TuneTo(multiplex);
    const std::uint64_t count = 3 * input.size() / 2;
    args.insert(args.end(), {"--signal-ts", Path("in.ts"), "--packets", std::to_string(count),
                             "--ts", Path("out.ts")});
    const ToolResult result = Run(args);
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string bytes = ReadFile(Path("out.ts"));
    ASSERT_EQ(bytes.size(), count * kPacketSize);
    EXPECT_TRUE(IsTheSignalLooped(input, Packets(bytes)));
  }
}

// A multiplex asked for with another bandwidth (DVB-T) or symbol rate (DVB-C) does not lock,
// and the tune says what it tried; the fixed-IF demodulator, which is not told the bandwidth,
// locks all the same.
TEST_P(DvbTvTest, AnotherBandwidthOrSymbolRateDoesNotLock) {
  const sim::Multiplex multiplex = Multiplexes().front();
  std::vector<std::string> args = {"tune", "--frequency", std::to_string(multiplex.frequency),
                                   "--ts", Path("out.ts")};
  std::string target = FrequencyText(multiplex.frequency);
  if (multiplex.delivery == sim::Delivery::kDvbT) {
    const std::string other = multiplex.bandwidth_mhz == 8 ? "7" : "8";
    args.insert(args.end(), {"--bandwidth", other});
    target += " (DVB-T, " + other + " MHz)";
  } else {
    args.insert(args.end(), {"--symbol-rate", "5000k"});
    target += " (DVB-C auto, 5000 kS/s)";
  }
  if (!GetParam().bandwidth_programmed) {
    args.insert(args.end(), {"--packets", "10"});
    const ToolResult result = Run(args);
    EXPECT_EQ(result.code, 0) << result.err;
    return;
  }
  const ToolResult result = Run(args);
  EXPECT_EQ(result.code, Tool::kFailure);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find("no multiplex locked at " + target), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Receivers, DvbTvTest, ::testing::ValuesIn(kReceivers), CaseName());

// DVB-T channels are 7 MHz wide in VHF: the scan at each channel's own bandwidth finds the
// 7 MHz multiplex, one forced to 8 MHz does not.
TEST(DvbBandwidthTest, AScanAt8MhzMissesThe7MhzMultiplex) {
  std::vector<sim::Multiplex> narrow;
  for (const sim::Multiplex& multiplex : ShippedAir("europe.air").multiplexes) {
    if (multiplex.delivery == sim::Delivery::kDvbT && multiplex.bandwidth_mhz == 7) {
      narrow.push_back(multiplex);
    }
  }
  ASSERT_FALSE(narrow.empty()) << "europe.air has no 7 MHz DVB-T multiplex";
  const ToolResult own = RunTool({"scan", "--digital", "--board", "dvb-hybrid"});
  const ToolResult forced =
      RunTool({"scan", "--digital", "--board", "dvb-hybrid", "--bandwidth", "8"});
  ASSERT_EQ(own.code, 0) << own.err;
  ASSERT_EQ(forced.code, 0) << forced.err;
  // The rows of a multiplex at `frequency`, and whether one shows a bandwidth of 7 MHz.
  const auto rows = [](const std::string& table, const std::string& frequency, bool* seven) {
    std::istringstream lines(table);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" " + frequency + " ") == std::string::npos) continue;
      ++count;
      *seven = *seven || line.find(" 7 MHz ") != std::string::npos;
    }
    return count;
  };
  for (const sim::Multiplex& multiplex : narrow) {
    const std::string frequency = FrequencyText(multiplex.frequency);
    bool seven = false;
    EXPECT_EQ(rows(own.out, frequency, &seven), multiplex.services) << own.out;
    EXPECT_TRUE(seven) << own.out;
    EXPECT_EQ(rows(forced.out, frequency, &seven), 0u) << forced.out;
  }
}

}  // namespace
}  // namespace tvb::cli::testing
