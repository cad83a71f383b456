// The generated transport stream (PSI, PCR, counting payload, checked by ffprobe too) and
// .ts files played in a loop.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/transport_stream_file.h"
#include "sim/transport_stream_generator.h"

namespace tvb::sim::testing {
namespace {

namespace fs = std::filesystem;
using Packet = std::array<std::uint8_t, TransportStreamSource::kPacketSize>;

std::vector<Packet> Generate(std::uint32_t services, std::size_t count) {
  TransportStreamGenerator generator({.transport_stream_id = 0x1234, .services = services});
  std::vector<Packet> packets(count);
  for (Packet& packet : packets) generator.NextPacket(packet);
  return packets;
}

std::uint16_t PidOf(const Packet& packet) {
  return static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

// The PSI section a packet starts (after the pointer field), checked against its CRC.
std::vector<std::uint8_t> SectionOf(const Packet& packet) {
  const std::size_t start = 5 + packet[4];
  const std::size_t length = ((packet[start + 1] & 0x0F) << 8 | packet[start + 2]) + 3u;
  return {packet.begin() + static_cast<std::ptrdiff_t>(start),
          packet.begin() + static_cast<std::ptrdiff_t>(start + length)};
}

std::uint64_t PcrOf(const Packet& packet) {
  const std::uint64_t base = (std::uint64_t{packet[6]} << 25) | (std::uint64_t{packet[7]} << 17) |
                             (std::uint64_t{packet[8]} << 9) | (std::uint64_t{packet[9]} << 1) |
                             (packet[10] >> 7);
  const std::uint64_t extension = ((packet[10] & 1u) << 8) | packet[11];
  return base * 300 + extension;
}

TEST(TransportStreamGeneratorTest, PatAndPmtsAnnounceTheServicesWithValidCrcs) {
  const std::vector<Packet> packets = Generate(2, 64);
  std::map<std::uint16_t, std::vector<std::uint8_t>> sections;
  for (const Packet& packet : packets) {
    const std::uint16_t pid = PidOf(packet);
    if (pid == 0x000 || pid == 0x100 || pid == 0x200) {
      EXPECT_EQ(packet[1] & 0x40, 0x40);  // a section starts here
      sections[pid] = SectionOf(packet);
      // The CRC over the whole section, its own included, leaves nothing.
      EXPECT_EQ(TransportStreamGenerator::Crc32(sections[pid]), 0u) << pid;
    }
  }
  // PAT: transport stream 0x1234, programs 1 and 2 with their PMT PIDs.
  const std::vector<std::uint8_t>& pat = sections[0x000];
  ASSERT_EQ(pat.size(), 20u);
  EXPECT_EQ(std::vector<std::uint8_t>(pat.begin(), pat.begin() + 16),
            (std::vector<std::uint8_t>{0x00, 0xB0, 0x11, 0x12, 0x34, 0xC1, 0x00, 0x00, 0x00, 0x01,
                                       0xE1, 0x00, 0x00, 0x02, 0xE2, 0x00}));
  // PMT of program 2: PCR on 0x1FF, one private stream on 0x201.
  const std::vector<std::uint8_t>& pmt = sections[0x200];
  ASSERT_EQ(pmt.size(), 21u);
  EXPECT_EQ(std::vector<std::uint8_t>(pmt.begin(), pmt.begin() + 17),
            (std::vector<std::uint8_t>{0x02, 0xB0, 0x12, 0x00, 0x02, 0xC1, 0x00, 0x00, 0xE1, 0xFF,
                                       0xF0, 0x00, 0x06, 0xE2, 0x01, 0xF0, 0x00}));
}

TEST(TransportStreamGeneratorTest, PayloadCountsAndContinuityHoldsPerPid) {
  const std::vector<Packet> packets = Generate(2, 3000);
  std::map<std::uint16_t, int> continuity;
  std::map<std::uint32_t, std::uint64_t> next;
  for (const Packet& packet : packets) {
    ASSERT_EQ(packet[0], 0x47);
    const std::uint16_t pid = PidOf(packet);
    if ((packet[3] & 0x10) != 0) {  // payload: the counter advances by one
      const int counter = packet[3] & 0x0F;
      if (continuity.contains(pid)) {
        EXPECT_EQ(counter, (continuity[pid] + 1) & 0xF) << pid;
      }
      continuity[pid] = counter;
    }
    if (pid == 0x101 || pid == 0x201) {
      const auto count = TransportStreamGenerator::CountOf(packet);
      ASSERT_TRUE(count);
      EXPECT_EQ(count->service, pid == 0x101 ? 1u : 2u);
      EXPECT_EQ(count->number, next[count->service]++);
    }
  }
  EXPECT_GT(next[1], 1000u);
  EXPECT_GT(next[2], 1000u);

  // A corrupted payload byte no longer counts.
  Packet broken = packets[5];
  ASSERT_TRUE(TransportStreamGenerator::CountOf(broken));
  broken[100] ^= 1;
  EXPECT_FALSE(TransportStreamGenerator::CountOf(broken));
}

TEST(TransportStreamGeneratorTest, ThePcrRunsAtTheStreamsBitRate) {
  const std::vector<Packet> packets = Generate(1, 400);
  std::size_t pcrs = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (PidOf(packets[i]) != TransportStreamGenerator::kPcrPid) continue;
    ASSERT_EQ(packets[i][3] & 0x30, 0x20);  // adaptation field only
    ASSERT_EQ(packets[i][5] & 0x10, 0x10);  // PCR flag
    EXPECT_EQ(PcrOf(packets[i]), i * 188 * 8 * 27'000'000 / 19'392'658) << i;
    ++pcrs;
  }
  EXPECT_EQ(pcrs, 400u / 32 * 4 + 2);
}

bool HaveFfprobe() {
  return std::system("command -v ffprobe >/dev/null 2>&1") == 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TransportStreamGeneratorTest, FfprobeReadsTheProgramsWithoutErrors) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const fs::path directory = fs::path(::testing::TempDir()) / "tvb_transport_stream_test";
  fs::create_directories(directory);
  const fs::path ts = directory / "generated.ts";
  {
    std::ofstream out(ts, std::ios::binary);
    for (const Packet& packet : Generate(2, 4000)) {
      out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
    }
  }
  const fs::path out = directory / "probe.txt";
  const fs::path err = directory / "probe.err";
  const std::string command =
      "ffprobe -v error -show_entries program=program_id,pcr_pid:stream=id,codec_type "
      "-of compact=p=0 " +
      ts.string() + " >" + out.string() + " 2>" + err.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(err), "");
  const std::string probe = ReadFile(out);
  EXPECT_NE(probe.find("program_id=1|pcr_pid=511"), std::string::npos) << probe;
  EXPECT_NE(probe.find("program_id=2|pcr_pid=511"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=data|id=0x101"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=data|id=0x201"), std::string::npos) << probe;
  fs::remove_all(directory);
}

TEST(TransportStreamFileTest, PlaysThePacketsInALoop) {
  const fs::path path = fs::path(::testing::TempDir()) / "tvb_transport_stream_file.ts";
  {
    std::ofstream out(path, std::ios::binary);
    for (char n = 0; n < 3; ++n) out << '\x47' << n << std::string(186, n);
  }
  std::string error;
  const auto file = TransportStreamFile::Open(path.string(), &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->packets(), 3u);
  Packet packet{};
  std::vector<int> order;
  for (int i = 0; i < 7; ++i) {
    file->NextPacket(packet);
    order.push_back(packet[1]);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  fs::remove(path);
}

}  // namespace
}  // namespace tvb::sim::testing
