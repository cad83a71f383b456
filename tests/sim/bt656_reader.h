// The tests' own reading of the bridge's BT.656 byte streams, independent of the driver's
// parser: splits a stream into its timing codes with the bytes that follow each, taking the
// ancillary packets after end-of-line codes apart by their lengths.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tvb::sim::testing {

struct AncillaryPacket {
  std::uint8_t did = 0;
  std::uint8_t sdid = 0;
  std::vector<std::uint8_t> user;  // 4 x (DC & 0x0F) bytes
};

struct CodedRegion {
  std::uint8_t xy = 0;                   // the code's fourth byte
  std::vector<std::uint8_t> bytes;       // after a start code: up to the next code
  std::vector<AncillaryPacket> packets;  // after an end code: the packets, in order
  std::size_t fill = 0;                  // after an end code: other bytes before the next code

  bool IsEnd() const { return (xy & 0x10) != 0; }
  unsigned Field() const { return (xy >> 6) & 1u; }
};

// The regions of a stream; bytes before the first code are ignored.
std::vector<CodedRegion> ReadBt656(std::span<const std::uint8_t> stream);

// The regions of one field (xy & 0x40 constant) starting at `from`; advances `from` past it.
std::vector<CodedRegion> NextField(const std::vector<CodedRegion>& regions, std::size_t& from);

// The four 16-bit samples per channel of an embedded-audio packet, most significant byte
// first; `channel` 0 left (user bytes 0-7), 1 right (8-15).
std::vector<std::int16_t> AudioSamples(const AncillaryPacket& packet, unsigned channel);

}  // namespace tvb::sim::testing
