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

// Builds MPEG transport streams with TransportStreamGenerator and takes their packets apart by
// hand, reading the PID, the PSI section and the PCR straight from packet bytes. Tests check the
// PAT and PMT bytes and CRCs, per-PID continuity, the counting payload on PIDs 0x101 and 0x201,
// the PCR timing, the ATSC and DVB tables that name the services, and ATSC name cutting. When
// ffprobe is on the path, generated streams are written under the test temp directory and probed,
// and the last test checks that TransportStreamFile plays a three-packet file in a loop.
std::vector<Packet> Generate(std::uint32_t services, std::size_t count) {
  TransportStreamGenerator generator({.transport_stream_id = 0x1234, .services = services});
  std::vector<Packet> packets(count);
  for (Packet& packet : packets) generator.NextPacket(packet);
  return packets;
}

std::uint16_t PidOf(const Packet& packet) {
  // The 13-bit PID is the low 5 bits of byte 1 followed by byte 2, so bytes 0x41 0x01 give 0x101.
  return static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

// The PSI section a packet starts (after the pointer field), checked against its CRC.
std::vector<std::uint8_t> SectionOf(const Packet& packet) {
  // Byte 4 is the pointer field. This assumes a packet with no adaptation field, so the section
  // begins at 5 plus the pointer.
  const std::size_t start = 5 + packet[4];
  // The 12-bit section_length counts the bytes after the length field, so 3 is added for table_id
  // and the two length bytes. A length of 17 gives 20 bytes, the PAT size asserted below.
  const std::size_t length = ((packet[start + 1] & 0x0F) << 8 | packet[start + 2]) + 3u;
  return {packet.begin() + static_cast<std::ptrdiff_t>(start),
          packet.begin() + static_cast<std::ptrdiff_t>(start + length)};
}

std::uint64_t PcrOf(const Packet& packet) {
  // Byte 4 is the adaptation field length and byte 5 its flags. The 33-bit PCR base spans bytes 6
  // to 10, ending in the top bit of byte 10, and six reserved bits are skipped.
  const std::uint64_t base = (std::uint64_t{packet[6]} << 25) | (std::uint64_t{packet[7]} << 17) |
                             (std::uint64_t{packet[8]} << 9) | (std::uint64_t{packet[9]} << 1) |
                             (packet[10] >> 7);
  const std::uint64_t extension = ((packet[10] & 1u) << 8) | packet[11];
  // The PCR counts 27 MHz ticks, so a base of 1 with extension 0 is 300.
  return base * 300 + extension;
}

TEST(TransportStreamGeneratorTest, PatAndPmtsAnnounceTheServicesWithValidCrcs) {
  // PID 0x000 carries the PAT, and 0x100 and 0x200 carry the PMTs of services 1 and 2.
  const std::vector<Packet> packets = Generate(2, 64);
  std::map<std::uint16_t, std::vector<std::uint8_t>> sections;
  for (const Packet& packet : packets) {
    const std::uint16_t pid = PidOf(packet);
    if (pid == 0x000 || pid == 0x100 || pid == 0x200) {
      // Bit 0x40 of byte 1 is payload_unit_start_indicator, which SectionOf relies on.
      EXPECT_EQ(packet[1] & 0x40, 0x40);  // a section starts here
      // Every repeat of a table is CRC-checked as it passes, but only the last one seen per PID
      // stays for the byte checks below.
      sections[pid] = SectionOf(packet);
      // The CRC over the whole section, its own included, leaves nothing.
      EXPECT_EQ(TransportStreamGenerator::Crc32(sections[pid]), 0u) << pid;
    }
  }
  // PAT: transport stream 0x1234, programs 1 and 2 with their PMT PIDs.
  const std::vector<std::uint8_t>& pat = sections[0x000];
  // Only the first 16 of the 20 bytes are compared, because the last 4 are the CRC already checked
  // above.
  ASSERT_EQ(pat.size(), 20u);
  EXPECT_EQ(std::vector<std::uint8_t>(pat.begin(), pat.begin() + 16),
            (std::vector<std::uint8_t>{0x00, 0xB0, 0x11, 0x12, 0x34, 0xC1, 0x00, 0x00, 0x00, 0x01,
                                       0xE1, 0x00, 0x00, 0x02, 0xE2, 0x00}));
  // PMT of program 2: PCR on 0x1FF, one private stream on 0x201.
  const std::vector<std::uint8_t>& pmt = sections[0x200];
  // Likewise, the 4 bytes after the first 17 are the CRC.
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
    // Every packet must begin with the sync byte 0x47.
    ASSERT_EQ(packet[0], 0x47);
    const std::uint16_t pid = PidOf(packet);
    // Adaptation-field-only packets, such as the PCR packets, carry no payload and leave the 4-bit
    // counter as it was. The counter wraps from 15 to 0.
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
      // Each service's numbers run 0, 1, 2 and so on with no gap, starting from the map's default
      // of 0.
      EXPECT_EQ(count->number, next[count->service]++);
    }
  }
  // Both services must get well over a third of the 3000 packets.
  EXPECT_GT(next[1], 1000u);
  EXPECT_GT(next[2], 1000u);

  // A corrupted payload byte no longer counts.
  Packet broken = packets[5];
  // Packet 5 must itself be a counting packet for the corruption check to mean anything.
  ASSERT_TRUE(TransportStreamGenerator::CountOf(broken));
  broken[100] ^= 1;
  // Flipping one bit deep in the payload must make CountOf reject the packet, so it checks content
  // and not only the header.
  EXPECT_FALSE(TransportStreamGenerator::CountOf(broken));
}

TEST(TransportStreamGeneratorTest, ThePcrRunsAtTheStreamsBitRate) {
  const std::vector<Packet> packets = Generate(1, 400);
  std::size_t pcrs = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (PidOf(packets[i]) != TransportStreamGenerator::kPcrPid) continue;
    // Bits 0x30 equal to 0x20 mean an adaptation field with no payload.
    ASSERT_EQ(packets[i][3] & 0x30, 0x20);  // adaptation field only
    ASSERT_EQ(packets[i][5] & 0x10, 0x10);  // PCR flag
    // The PCR is the 27 MHz time at which packet i starts, at 19,392,658 bit/s. Packet i starts
    // after i × 188 × 8 bits, so i = 32 would give 48,128 × 27,000,000 / 19,392,658 = 67,007 after
    // integer division.
    EXPECT_EQ(PcrOf(packets[i]), i * 188 * 8 * 27'000'000 / 19'392'658) << i;
    ++pcrs;
  }
  // Four PCR packets come in each 32-packet cycle: 12 whole cycles give 48, and the remaining 16
  // packets hold 2 more, 50 in all.
  EXPECT_EQ(pcrs, 400u / 32 * 4 + 2);
}

// The tables that name the services, per system: where they go, what they say, and that the
// counting payload and the continuity still hold around them.
struct NamingCase {
  const char* name;
  TransportStreamGenerator::Tables tables;
  // The PID that carries the naming tables for this system.
  std::uint16_t pid;
  std::vector<std::uint8_t> table_ids;  // in the order the cycle sends them
};

class NamingTablesTest : public ::testing::TestWithParam<NamingCase> {};

// The case name becomes the parameterized test's suffix.
std::string NamingName(const ::testing::TestParamInfo<NamingCase>& naming) {
  return naming.param.name;
}

// The UTF-16 short name of VCT channel `index` (sections with one channel record of 32 bytes
// each after the 10-byte header).
std::string ShortName(const std::vector<std::uint8_t>& vct, std::size_t index) {
  std::string name;
  for (std::size_t i = 0; i < 7; ++i) {
    // Each channel record is 32 bytes and starts after the 10-byte header, so channel 1's name
    // begins at byte 42.
    const std::size_t at = 10 + 32 * index + 2 * i;
    // Casting to char keeps only the low byte of each UTF-16 unit. Zero units are the padding and
    // are dropped.
    const auto unit = static_cast<char>(vct[at] << 8 | vct[at + 1]);
    if (unit != 0) name += unit;
  }
  return name;
}

TEST_P(NamingTablesTest, NameTheServicesBesideTheCountingPayload) {
  const NamingCase& c = GetParam();
  TransportStreamGenerator generator({.transport_stream_id = 0x1234,
                                      .services = 2,
                                      .tables = c.tables,
                                      .name = "KVTB",
                                      .major_channel = 8,
                                      .modulation_mode = 0x03});
  std::vector<Packet> packets(3000);
  for (Packet& packet : packets) generator.NextPacket(packet);

  std::vector<std::vector<std::uint8_t>> sections;
  std::map<std::uint16_t, int> continuity;
  std::map<std::uint32_t, std::uint64_t> next;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const Packet& packet = packets[i];
    const std::uint16_t pid = PidOf(packet);
    if ((packet[3] & 0x10) != 0) {
      if (continuity.contains(pid)) {
        EXPECT_EQ(packet[3] & 0xF, (continuity[pid] + 1) & 0xF);
      }
      continuity[pid] = packet[3] & 0xF;
    }
    // Counting packets are recognised by their content on any PID, so the naming packets must not
    // break any service's sequence.
    if (const auto count = TransportStreamGenerator::CountOf(packet)) {
      EXPECT_EQ(count->number, next[count->service]++);
    }
    // Only packets on the naming PID are checked from here on.
    if (pid != c.pid) continue;
    // Naming packets sit at positions 5, 6 and onward of each 32-packet cycle, one per table in
    // cycle order. With two tables, sections 0 to 3 fall at i % 32 = 5, 6, 5, 6.
    EXPECT_EQ(i % 32, 5 + sections.size() % c.table_ids.size()) << i;
    sections.push_back(SectionOf(packet));
    EXPECT_EQ(TransportStreamGenerator::Crc32(sections.back()), 0u);
  }
  EXPECT_GT(next[1], 1000u);
  EXPECT_GT(next[2], 1000u);
  // 93 whole cycles and 24 packets of the next, which hold its naming packets too.
  ASSERT_EQ(sections.size(), (3000u / 32 + 1) * c.table_ids.size());
  for (std::size_t i = 0; i < c.table_ids.size(); ++i) {
    EXPECT_EQ(sections[i][0], c.table_ids[i]);
    // Section syntax and the private (PSIP) or reserved-for-future-use (DVB) bit.
    EXPECT_EQ(sections[i][1] & 0xF0, 0xF0);
  }
  // The last table of the cycle is the one holding the names: the SDT for DVB, the VCT for ATSC.
  const std::vector<std::uint8_t>& names = sections[c.table_ids.size() - 1];
  if (c.tables == TransportStreamGenerator::Tables::kDvb) {
    // SDT: service 1 with a service descriptor naming provider and service.
    const std::vector<std::uint8_t> first = {0x00, 0x01, 0xFC, 0x80, 0x0F, 0x48, 0x0D, 0x01, 0x04};
    EXPECT_EQ(std::vector<std::uint8_t>(names.begin() + 11, names.begin() + 20), first);
    EXPECT_EQ(std::string(names.begin() + 20, names.begin() + 24), "KVTB");
    // The length byte comes right before the service name, "KVTB 1", which is 6 characters.
    EXPECT_EQ(names[24], 6);
    EXPECT_EQ(std::string(names.begin() + 25, names.begin() + 31), "KVTB 1");
    // DVB has no MGT, so the ATSC checks below are skipped.
    return;
  }
  // MGT: one table, the VCT of this kind, on 0x1FFB, with the VCT's size.
  const std::vector<std::uint8_t>& mgt = sections[0];
  // The MGT's table type is 0x0002 when the VCT is table 0xC9, the cable case, and 0x0000
  // otherwise.
  const std::uint16_t type = c.table_ids[1] == 0xC9 ? 0x0002 : 0x0000;
  EXPECT_EQ(std::vector<std::uint8_t>(mgt.begin() + 8, mgt.begin() + 16),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x01, static_cast<std::uint8_t>(type >> 8),
                                       static_cast<std::uint8_t>(type), 0xFF, 0xFB, 0xE0}));
  const std::uint32_t vct_size =
      static_cast<std::uint32_t>(mgt[16]) << 24 | mgt[17] << 16 | mgt[18] << 8 | mgt[19];
  EXPECT_EQ(vct_size, names.size());
  // VCT: two channels 8.1 and 8.2, 256-QAM, programs 1 and 2 of transport stream 0x1234.
  EXPECT_EQ(names[9], 2);
  for (std::size_t channel = 0; channel < 2; ++channel) {
    EXPECT_EQ(ShortName(names, channel), "KVTB " + std::to_string(channel + 1));
    // The numbers begin 14 bytes into a record, right after the seven 2-byte name units.
    const std::size_t at = 10 + 32 * channel + 14;
    const std::uint32_t numbers = static_cast<std::uint32_t>(names[at]) << 24 |
                                  names[at + 1] << 16 | names[at + 2] << 8 | names[at + 3];
    // The 32-bit word packs the major channel in bits 18 to 27, the minor in bits 8 to 17 and the
    // modulation mode in the low 8 bits. Channel 8.2 is (8 << 18) | (2 << 8) | 3 = 2,097,667.
    EXPECT_EQ((numbers >> 18) & 0x3FF, 8u);
    EXPECT_EQ((numbers >> 8) & 0x3FF, channel + 1);
    EXPECT_EQ(numbers & 0xFF, 0x03u);
    // The transport stream id is followed by the program number, which equals the channel's
    // service number.
    EXPECT_EQ(names[at + 8] << 8 | names[at + 9], 0x1234);
    EXPECT_EQ(names[at + 10] << 8 | names[at + 11], static_cast<int>(channel + 1));
  }
}

// ATSC terrestrial and cable share PID 0x1FFB but differ in VCT table id, while DVB sends one
// table on PID 0x11.
INSTANTIATE_TEST_SUITE_P(
    Systems, NamingTablesTest,
    ::testing::Values(
        NamingCase{"AtscTerrestrial",
                   TransportStreamGenerator::Tables::kAtscTerrestrial,
                   0x1FFB,
                   {0xC7, 0xC8}},
        NamingCase{"AtscCable", TransportStreamGenerator::Tables::kAtscCable, 0x1FFB, {0xC7, 0xC9}},
        NamingCase{"Dvb", TransportStreamGenerator::Tables::kDvb, 0x11, {0x42}}),
    NamingName);

// ATSC short names hold 7 characters; DVB names are kept whole.
TEST(TransportStreamGeneratorTest, AtscShortNamesAreCutToSevenCharacters) {
  using Tables = TransportStreamGenerator::Tables;
  TransportStreamGenerator::Settings settings{.tables = Tables::kAtscCable, .name = "Cable 100"};
  // ATSC joins the name, a space and the service number, then keeps 7 characters, so "Cable 100 1"
  // becomes "Cable 1".
  EXPECT_EQ(TransportStreamGenerator::ServiceName(settings, 1), "Cable 1");
  settings.tables = Tables::kDvb;
  EXPECT_EQ(TransportStreamGenerator::ServiceName(settings, 2), "Cable 100 2");
}

bool HaveFfprobe() {
  // A shell's "command -v" succeeds only when ffprobe can be found, so the probing tests skip on
  // machines without it.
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
  // stderr goes to its own file, so any error text fails the check below even when ffprobe exits
  // with 0.
  const std::string command =
      "ffprobe -v error -show_entries program=program_id,pcr_pid:stream=id,codec_type "
      "-of compact=p=0 " +
      ts.string() + " >" + out.string() + " 2>" + err.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(err), "");
  const std::string probe = ReadFile(out);
  // ffprobe prints PIDs in decimal: 511 is 0x1FF, the PCR PID both programs share.
  EXPECT_NE(probe.find("program_id=1|pcr_pid=511"), std::string::npos) << probe;
  EXPECT_NE(probe.find("program_id=2|pcr_pid=511"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=data|id=0x101"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=data|id=0x201"), std::string::npos) << probe;
  fs::remove_all(directory);
}

// An independent reader of DVB tables finds the service names.
TEST(TransportStreamGeneratorTest, FfprobeReadsTheServiceNames) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const fs::path directory = fs::path(::testing::TempDir()) / "tvb_transport_stream_names";
  fs::create_directories(directory);
  const fs::path ts = directory / "named.ts";
  {
    TransportStreamGenerator generator(
        {.services = 2, .tables = TransportStreamGenerator::Tables::kDvb, .name = "Das Erste"});
    std::ofstream out(ts, std::ios::binary);
    Packet packet{};
    for (int i = 0; i < 4000; ++i) {
      generator.NextPacket(packet);
      out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
    }
  }
  const fs::path out = directory / "probe.txt";
  const std::string command =
      "ffprobe -v error -show_entries program=program_id:program_tags=service_name "
      "-of compact=p=0 " +
      ts.string() + " >" + out.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(out);
  const std::string probe = ReadFile(out);
  // DVB keeps the whole name and appends the service number.
  EXPECT_NE(probe.find("program_id=1|tag:service_name=Das Erste 1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("program_id=2|tag:service_name=Das Erste 2"), std::string::npos) << probe;
  fs::remove_all(directory);
}

TEST(TransportStreamFileTest, PlaysThePacketsInALoop) {
  const fs::path path = fs::path(::testing::TempDir()) / "tvb_transport_stream_file.ts";
  {
    std::ofstream out(path, std::ios::binary);
    // Each packet is the sync byte, its index n, and 186 filler bytes of n, 188 in all, so byte 1
    // tells which packet was played.
    for (char n = 0; n < 3; ++n) out << '\x47' << n << std::string(186, n);
  }
  std::string error;
  const auto file = TransportStreamFile::Open(path.string(), &error);
  // Open reports failure through an empty result and fills `error`.
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->packets(), 3u);
  Packet packet{};
  std::vector<int> order;
  for (int i = 0; i < 7; ++i) {
    file->NextPacket(packet);
    order.push_back(packet[1]);
  }
  // Seven reads over three packets wrap back to the first packet twice.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  fs::remove(path);
}

}  // namespace
}  // namespace tvb::sim::testing
