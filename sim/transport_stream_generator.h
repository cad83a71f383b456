// A generated MPEG-2 transport stream: one or two services, each announced in the PAT with a
// PMT of its own, a PCR on PID 0x1FF, and payload that counts so that a lost, repeated or
// reordered packet shows. Each service's elementary stream (PID 0x101, 0x201; stream type 6)
// carries one private PES packet (stream id 0xBF) per transport packet:
//   00 00 01 BF 00 B2  8-byte packet number of the service, most significant byte first,
//   the service number (1 or 2), then 169 bytes (number + k) mod 256 for k = 0, 1, ...
// Every 32 packets start with the PAT and the PMTs; packets 4, 12, 20 and 28 of the 32 carry
// the PCR, the packet's time at the stream's bit rate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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
  };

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
