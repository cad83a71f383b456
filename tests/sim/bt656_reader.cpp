// The tests' BT.656 reader.
#include "tests/sim/bt656_reader.h"

namespace tvb::sim::testing {
namespace {

// A timing code is FF 00 00 followed by its XY byte; all four bytes must lie inside the span.
bool CodeAt(std::span<const std::uint8_t> s, std::size_t i) {
  return i + 4 <= s.size() && s[i] == 0xFF && s[i + 1] == 0x00 && s[i + 2] == 0x00;
}

}  // namespace

// Each region runs from one code up to the next; trailing bytes with no later code end up in the
// last region's bytes or fill.
std::vector<CodedRegion> ReadBt656(std::span<const std::uint8_t> s) {
  std::vector<CodedRegion> regions;
  std::size_t i = 0;
  while (i < s.size() && !CodeAt(s, i)) ++i;
  while (CodeAt(s, i)) {
    CodedRegion region;
    region.xy = s[i + 3];
    i += 4;
    if (region.IsEnd()) {
      // Packets: 00 FF FF DID SDID DC, 4 x (DC & 15) user bytes, a check byte.
      while (i + 6 <= s.size() && s[i] == 0x00 && s[i + 1] == 0xFF && s[i + 2] == 0xFF) {
        AncillaryPacket packet{s[i + 3], s[i + 4], {}};
        // Example: DC 0x02 gives 8 user bytes, so the packet spans 6 + 8 + 1 = 15 bytes with its
        // check byte.
        const std::size_t user = 4u * (s[i + 5] & 0x0Fu);
        // A packet cut off by the end of the span is not kept; its bytes are counted as fill
        // instead.
        if (i + 7 + user > s.size()) break;
        packet.user.assign(s.begin() + static_cast<std::ptrdiff_t>(i + 6),
                           s.begin() + static_cast<std::ptrdiff_t>(i + 6 + user));
        region.packets.push_back(std::move(packet));
        i += 7 + user;
      }
      const std::size_t start = i;
      while (i < s.size() && !CodeAt(s, i)) ++i;
      region.fill = i - start;
    } else {
      const std::size_t start = i;
      while (i < s.size() && !CodeAt(s, i)) ++i;
      region.bytes.assign(s.begin() + static_cast<std::ptrdiff_t>(start),
                          s.begin() + static_cast<std::ptrdiff_t>(i));
    }
    regions.push_back(std::move(region));
  }
  return regions;
}

// Gathers the consecutive regions whose field bit matches the first one; returns empty once from
// is past the end.
std::vector<CodedRegion> NextField(const std::vector<CodedRegion>& regions, std::size_t& from) {
  std::vector<CodedRegion> field;
  if (from >= regions.size()) return field;
  const unsigned parity = regions[from].Field();
  while (from < regions.size() && regions[from].Field() == parity) field.push_back(regions[from++]);
  return field;
}

// Example: user bytes 12 34 at offset 0 give the left sample 0x1234. A packet shorter than a
// channel's bytes gives fewer samples, or none.
std::vector<std::int16_t> AudioSamples(const AncillaryPacket& packet, unsigned channel) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = channel * 8 + 2 * i;
    if (at + 1 >= packet.user.size()) break;
    samples.push_back(static_cast<std::int16_t>((packet.user[at] << 8) | packet.user[at + 1]));
  }
  return samples;
}

}  // namespace tvb::sim::testing
