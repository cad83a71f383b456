// Counts the coded pictures of an MPEG-2 transport stream as its packets pass: the video
// stream's packets are the ones whose PES packets carry a video stream id, and each picture
// starts with the picture start code 00 00 01 00 in their payload (which may straddle
// packets). Tells where the picture after the wanted number starts, so that a capture can end
// on whole pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tvb::cli {

class PictureCounter {
 public:
  static constexpr std::size_t kPacketSize = 188;

  // Takes one packet; where in it the first picture that starts in it begins (its payload's
  // start when the start code came in the packet before).
  std::optional<std::size_t> Take(std::span<const std::uint8_t, kPacketSize> packet);
  // `packet` with its payload cut before `offset`: the bytes before it moved to the end behind
  // adaptation-field stuffing. False when nothing of the payload is left, or the packet starts
  // a PES packet (which carries nothing of the pictures before it).
  static bool CutBefore(std::span<std::uint8_t, kPacketSize> packet, std::size_t offset);
  std::uint64_t pictures() const { return pictures_; }

 private:
  std::optional<std::uint16_t> video_pid_;
  std::uint32_t window_ = 0xFFFFFFFF;  // the last four payload bytes of the video stream
  std::uint64_t pictures_ = 0;
};

}  // namespace tvb::cli
