// Picture start codes in the video stream's packets.
#include "cli/picture_counter.h"

#include <algorithm>

namespace tvb::cli {

namespace {

constexpr std::uint8_t kSyncByte = 0x47;
constexpr std::uint8_t kPayloadStart = 0x40;
constexpr std::uint8_t kHasAdaptation = 0x20;
constexpr std::uint8_t kHasPayload = 0x10;
constexpr std::uint32_t kPictureStartCode = 0x00000100;
// PES stream ids 0xE0-0xEF carry video.
constexpr std::uint8_t kVideoStreamMask = 0xF0;
constexpr std::uint8_t kVideoStream = 0xE0;

}  // namespace

std::optional<std::size_t> PictureCounter::Take(std::span<const std::uint8_t, kPacketSize> packet) {
  // A packet with a wrong sync byte or no payload is skipped. It neither picks the video PID nor
  // moves the start-code window.
  if (packet[0] != kSyncByte || (packet[3] & kHasPayload) == 0) return std::nullopt;
  // The PID is the low 5 bits of byte 1 followed by byte 2; e.g. bytes 0x41 0x00 give 0x100.
  const auto pid = static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
  std::size_t payload = 4;
  // The adaptation field's length byte and its contents come before the payload. A length of 183
  // or more leaves no payload, which the next line catches.
  if ((packet[3] & kHasAdaptation) != 0) payload += 1 + packet[4];
  if (payload >= kPacketSize) return std::nullopt;
  const bool unit_start = (packet[1] & kPayloadStart) != 0;
  // The first unit-start packet whose payload begins 00 00 01 with a video stream id fixes the
  // video PID. Once set, it is never changed.
  if (!video_pid_ && unit_start && payload + 4 <= kPacketSize && packet[payload] == 0 &&
      packet[payload + 1] == 0 && packet[payload + 2] == 1 &&
      (packet[payload + 3] & kVideoStreamMask) == kVideoStream) {
    video_pid_ = pid;
  }
  // Only the chosen PID's payload feeds the window, so a start code split across packets is
  // matched only within that stream.
  if (video_pid_ != pid) return std::nullopt;
  std::optional<std::size_t> first;
  for (std::size_t i = payload; i < kPacketSize; ++i) {
    // Bytes shift in one at a time. The window starts as all ones, so a start code can only match
    // once four real bytes have come in.
    window_ = window_ << 8 | packet[i];
    if (window_ == kPictureStartCode) {
      ++pictures_;
      // The code's first byte sits three bytes back. When the code began in an earlier packet, the
      // payload start is reported instead; e.g. a match at i = payload + 1 gives payload.
      if (!first) first = i >= payload + 3 ? i - 3 : payload;
    }
  }
  return first;
}

bool PictureCounter::CutBefore(std::span<std::uint8_t, kPacketSize> packet, std::size_t offset) {
  // A packet that starts a PES packet holds nothing of the pictures before.
  if ((packet[1] & kPayloadStart) != 0) return false;
  std::size_t payload = 4;
  if ((packet[3] & kHasAdaptation) != 0) payload += 1 + packet[4];
  // An offset at or before the payload start would keep nothing, and one past 188 lies outside the
  // packet.
  if (offset <= payload || offset > kPacketSize) return false;
  // The payload bytes before offset belong to earlier pictures. They are saved here and then
  // right-aligned at the packet's end.
  const std::size_t kept = offset - payload;
  std::uint8_t bytes[kPacketSize];
  std::copy(packet.begin() + static_cast<std::ptrdiff_t>(payload),
            packet.begin() + static_cast<std::ptrdiff_t>(offset), bytes);
  // Header, adaptation field of stuffing (length, flags, 0xFF...), then the kept payload.
  packet[3] = static_cast<std::uint8_t>(packet[3] | kHasAdaptation | kHasPayload);
  // The adaptation length covers everything from byte 5 up to the kept bytes. With kept = 50 the
  // length is 188 - 5 - 50 = 133, so bytes 5 to 137 hold flags and stuffing and bytes 138 to 187
  // hold the payload.
  packet[4] = static_cast<std::uint8_t>(kPacketSize - 5 - kept);
  // A zero-length field has no flags byte. Otherwise the flags byte is cleared, so the rest of the
  // field reads as stuffing.
  if (packet[4] > 0) packet[5] = 0;
  // The fill starts at 6 even when the length is 0. In that case the copy below overwrites those
  // bytes with payload.
  std::fill(packet.begin() + 6, packet.end(), std::uint8_t{0xFF});
  std::copy(bytes, bytes + kept, packet.end() - static_cast<std::ptrdiff_t>(kept));
  return true;
}

}  // namespace tvb::cli
