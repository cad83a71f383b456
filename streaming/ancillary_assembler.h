// Collects one ancillary data packet of the horizontal blanking, which may arrive split over
// several USB chunks.
#pragma once

#include <array>
#include <cstdint>

namespace tvb {

class AncillaryAssembler {
 public:
  // Flag (3 bytes), DID, SDID and DC.
  static constexpr std::uint32_t kHeaderBytes = 6;
  // The longest packet kept; DC & 0x0F = 15 (67 bytes) does not fit and is rejected.
  static constexpr std::uint32_t kMaxPacketBytes = 64;

  // The length of a valid packet that lies whole in the `count` bytes at `bytes`, or 0; such
  // a packet needs no assembly.
  static std::uint32_t WholePacketBytes(const std::uint8_t* bytes, std::uint32_t count);

  // Takes bytes of the packet; returns the bytes taken, or 0 when they cannot start or
  // continue a valid packet (the caller then resets the assembler).
  std::uint32_t Feed(const std::uint8_t* bytes, std::uint32_t count);
  bool IsEmpty() const { return collected_ == 0; }
  bool IsComplete() const {
    return payload_length_ != 0 && collected_ == payload_length_ + kHeaderBytes;
  }
  void Reset();

  const std::uint8_t* Packet() const { return packet_.data(); }
  // User data plus the check byte: 4 x (DC & 0x0F) + 1, or 0 before the header is in.
  std::uint32_t PayloadLength() const { return payload_length_; }

 private:
  std::array<std::uint8_t, kMaxPacketBytes> packet_{};
  std::uint32_t collected_ = 0;
  std::uint32_t payload_length_ = 0;
};

}  // namespace tvb
