// Collects one ancillary data packet of the horizontal blanking, which may arrive split over
// several USB chunks.
#include "streaming/ancillary_assembler.h"

#include <algorithm>
#include <cstring>

namespace tvb {

namespace {

// The ancillary data flag that opens every packet.
constexpr std::uint8_t kFlag[] = {0x00, 0xFF, 0xFF};
// DC is byte 5, after the three flag bytes, DID and SDID.
constexpr std::uint32_t kDataCountOffset = 5;

}  // namespace

std::uint32_t AncillaryAssembler::WholePacketBytes(const std::uint8_t* bytes, std::uint32_t count) {
  if (count < kHeaderBytes || bytes[0] != kFlag[0] || bytes[1] != kFlag[1] ||
      bytes[2] != kFlag[2]) {
    return 0;
  }
  // For example DC & 0x0F = 2 gives 4*2 + 1 + 6 = 15 bytes.
  const std::uint32_t packet_bytes = 4 * (bytes[kDataCountOffset] & 0x0Fu) + 1 + kHeaderBytes;
  // Nibble 15 gives 67 bytes, which exceeds kMaxPacketBytes, so such a packet is never reported
  // whole.
  if (packet_bytes > kMaxPacketBytes || packet_bytes > count) return 0;
  return packet_bytes;
}

std::uint32_t AncillaryAssembler::Feed(const std::uint8_t* bytes, std::uint32_t count) {
  std::uint32_t consumed = 0;
  // A header split over several calls is joined here, a few bytes per call.
  if (collected_ < kHeaderBytes) {
    consumed = std::min(kHeaderBytes - collected_, count);
    std::memcpy(packet_.data() + collected_, bytes, consumed);
    collected_ += consumed;
    if (collected_ < kHeaderBytes) return consumed;
    // The flag is checked only once all six header bytes are in; 0 is returned even though bytes
    // were copied, and the caller resets.
    if (std::memcmp(packet_.data(), kFlag, sizeof(kFlag)) != 0) return 0;
    payload_length_ = 4 * (packet_[kDataCountOffset] & 0x0Fu) + 1;
  }
  const std::uint32_t packet_bytes = payload_length_ + kHeaderBytes;
  // An already complete packet takes nothing more.
  if (collected_ >= packet_bytes) return consumed;
  // Checked before copying, so packet_ can never be written past its 64 bytes.
  if (packet_bytes > kMaxPacketBytes) return 0;
  // The copy takes whichever is smaller: the bytes still missing or the input left.
  const std::uint32_t more = std::min(packet_bytes - collected_, count - consumed);
  std::memcpy(packet_.data() + collected_, bytes + consumed, more);
  collected_ += more;
  return consumed + more;
}

void AncillaryAssembler::Reset() {
  collected_ = 0;
  payload_length_ = 0;
}

}  // namespace tvb
