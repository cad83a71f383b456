// A generated MPEG-2 transport stream: one or two services, each announced in the PAT with a
// PMT of its own, a PCR on PID 0x1FF, and payload that counts so that a lost, repeated or
// reordered packet shows. Each service's elementary stream (PID 0x101, 0x201; stream type 6)
// carries one private PES packet (stream id 0xBF) per transport packet:
//   00 00 01 BF 00 B2  8-byte packet number of the service, most significant byte first,
//   the service number (1 or 2), then 169 bytes (number + k) mod 256 for k = 0, 1, ...
// Every 32 packets start with the PAT and the PMTs; packets 4, 12, 20 and 28 of the 32 carry
// the PCR, the packet's time at the stream's bit rate. A stream that stands for an ATSC or a DVB
// multiplex also names its services, as receivers list them, in packets 5 and 6 of the 32: ATSC
// sends the PSIP master guide table and the terrestrial or cable virtual channel table on PID
// 0x1FFB (short names of at most 7 characters, longer ones cut; channel major.minor = the major
// number and the service number), DVB the service description table on PID 0x11.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/transport_stream_source.h"

namespace tvb::sim {

class TransportStreamGenerator : public TransportStreamSource {
 public:
  static constexpr std::uint16_t kPatPid = 0x000;
  static constexpr std::uint16_t kPcrPid = 0x1FF;
  static constexpr std::uint32_t kMaxServices = 2;
  static constexpr std::uint8_t kPrivateStreamType = 0x06;
  static constexpr std::uint32_t kCycle = 32;
  static constexpr std::uint64_t kPcrClock = 27'000'000;
  static constexpr std::uint16_t kPsipPid = 0x1FFB;
  static constexpr std::uint16_t kSdtPid = 0x011;
  // Characters of an ATSC short channel name.
  static constexpr std::size_t kShortNameLength = 7;

  // Which tables name the services besides the PAT and PMTs.
  enum class Tables : std::uint8_t {
    kNone,             // program tables only
    kAtscTerrestrial,  // MGT and TVCT
    kAtscCable,        // MGT and CVCT
    kDvb,              // SDT
  };

  // PIDs of service `service` (1-based): its PMT 0x100 x service, its stream one above.
  static constexpr std::uint16_t PmtPid(std::uint32_t service) {
    return static_cast<std::uint16_t>(0x100 * service);
  }
  static constexpr std::uint16_t StreamPid(std::uint32_t service) {
    return static_cast<std::uint16_t>(0x100 * service + 1);
  }

  struct Settings {
    std::uint16_t transport_stream_id = 1;
    std::uint32_t services = 1;           // 1 or 2 (more are taken as 2, fewer as 1)
    std::uint32_t bit_rate = 19'392'658;  // bits per second: the PCR's pace
    Tables tables = Tables::kNone;
    // Service n is named "<name> <n>"; the ATSC channels are numbered major.n.
    std::string name = "Service";
    std::uint16_t major_channel = 1;
    // The VCT's modulation mode (A/65): 0x04 8-VSB, 0x02 64-QAM, 0x03 256-QAM.
    std::uint8_t modulation_mode = 0x04;
  };

  // The name of service `service` (1-based) as the tables announce it.
  static std::string ServiceName(const Settings& settings, std::uint32_t service);

  // What a service packet's payload says.
  struct Count {
    std::uint32_t service;
    std::uint64_t number;  // the service's packet number, from 0
    friend bool operator==(const Count&, const Count&) = default;
  };
  // The count a packet carries; none for packets that are not service payload or whose
  // payload is not the counting pattern.
  static std::optional<Count> CountOf(std::span<const std::uint8_t, kPacketSize> packet);
  // The MPEG-2 CRC-32 of PSI sections.
  static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

  explicit TransportStreamGenerator(Settings settings);

  void NextPacket(std::span<std::uint8_t, kPacketSize> packet) override;

 private:
  void WritePat(std::span<std::uint8_t, kPacketSize> packet);
  void WritePmt(std::uint32_t service, std::span<std::uint8_t, kPacketSize> packet);
  // The naming table that packet `slot` of the cycle carries (the MGT or SDT, then the VCT);
  // false when it carries none.
  bool WriteNamingTable(std::uint32_t slot, std::span<std::uint8_t, kPacketSize> packet);
  std::vector<std::uint8_t> Mgt() const;
  std::vector<std::uint8_t> Vct() const;
  std::vector<std::uint8_t> Sdt() const;
  // A packet that carries one whole section on `pid`.
  void WriteSection(std::uint16_t pid, const std::vector<std::uint8_t>& section,
                    std::span<std::uint8_t, kPacketSize> packet);
  void WritePcr(std::span<std::uint8_t, kPacketSize> packet) const;
  void WritePayload(std::uint32_t service, std::span<std::uint8_t, kPacketSize> packet);
  // Header of a packet with payload on `pid`; counts the PID's continuity.
  void WriteHeader(std::uint16_t pid, bool unit_start, std::span<std::uint8_t, kPacketSize> packet);

  Settings settings_;
  std::uint64_t packet_ = 0;  // packets sent
  std::uint32_t next_service_ = 0;
  std::array<std::uint64_t, kMaxServices> counts_{};
  std::array<std::uint8_t, 0x2000> continuity_{};
};

}  // namespace tvb::sim
