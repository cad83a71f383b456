// Where a digital multiplex's MPEG-2 transport stream comes from: a source hands out 188-byte
// packets one after the other, for ever (a file loops, a generator runs on).
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class TransportStreamSource {
 public:
  static constexpr std::size_t kPacketSize = 188;
  static constexpr std::uint8_t kSyncByte = 0x47;

  virtual ~TransportStreamSource() = default;
  virtual void NextPacket(std::span<std::uint8_t, kPacketSize> packet) = 0;
};

}  // namespace tvb::sim
