// Transport streams for the digital end-to-end tests: a --signal-ts file that every multiplex
// of the air then sends, the packets of a written stream, the check that a tuned stream is
// the file's packets in order from one place on, the file repeated where it loops, and the
// check that a stream's tables name a service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/service_tables.h"
#include "cli/transport_packets.h"
#include "sim/air.h"
#include "sim/air_file.h"
#include "sim/board_file.h"
#include "sim/transport_stream_generator.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {

inline constexpr std::size_t kPacketSize = 188;

inline std::vector<std::string> Packets(const std::string& bytes) {
  std::vector<std::string> packets;
  for (std::size_t at = 0; at + kPacketSize <= bytes.size(); at += kPacketSize) {
    packets.push_back(bytes.substr(at, kPacketSize));
  }
  return packets;
}

// Writes a stream of its own to `path`: ffmpeg's test picture as MPEG-2 video when ffmpeg is
// there, else a generated stream.
inline void WriteSignalTs(const std::string& path) {
  if (HaveProgram("ffmpeg")) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v mpeg2video "
        "-metadata service_name=Signal -f mpegts " +
        path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  sim::TransportStreamGenerator generator({.services = 2});
  std::string bytes(3000 * kPacketSize, '\0');
  for (std::size_t i = 0; i < 3000; ++i) {
    generator.NextPacket(std::span<std::uint8_t, kPacketSize>(
        reinterpret_cast<std::uint8_t*>(bytes.data() + i * kPacketSize), kPacketSize));
  }
  WriteFile(path, bytes);
}

// Whether `output` is `input`'s packets in order from exactly one place on, wrapping around.
inline ::testing::AssertionResult IsTheSignalLooped(const std::vector<std::string>& input,
                                                    const std::vector<std::string>& output) {
  if (input.empty() || output.empty()) return ::testing::AssertionFailure() << "no packets";
  std::size_t starts = 0;
  for (std::size_t start = 0; start < input.size(); ++start) {
    bool same = true;
    for (std::size_t i = 0; same && i < output.size(); ++i) {
      same = output[i] == input[(start + i) % input.size()];
    }
    starts += same ? 1 : 0;
  }
  if (starts == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the output matches the signal at " << starts << " places";
}

// Whether the tables of the whole packets in `bytes` are complete and name a service `name`.
inline ::testing::AssertionResult NamesService(const std::string& bytes, const std::string& name) {
  ServiceTables tables;
  TransportPackets packets;
  tables.Take(
      packets.Take(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  if (!tables.Complete()) return ::testing::AssertionFailure() << "the tables are incomplete";
  for (const Service& service : tables.Services()) {
    if (service.name == name) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no service " << name;
}

// A shipped air file.
inline sim::Air ShippedAir(const std::string& name) {
  std::string error;
  std::optional<sim::Air> air =
      sim::AirFile::Load(sim::BoardFile::DefaultDirectory() / name, &error);
  EXPECT_TRUE(air) << error;
  return air ? *air : sim::Air{};
}

}  // namespace tvb::cli::testing
