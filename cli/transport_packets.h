// Whole transport packets out of the capture pin's frames. The driver never realigns the
// stream: it starts where the demodulator's first USB chunk started, so the first frame may
// begin inside a packet. Bytes are skipped (and counted) until a sync byte is followed by
// another 188 bytes on; a lost sync byte starts the search again. So a packet is passed on once
// the first byte of the next one has come. Every packet passed on is checked against the
// continuity counter of its PID.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tvb::cli {

class TransportPackets {
 public:
  static constexpr std::size_t kPacketSize = 188;
  static constexpr std::uint8_t kSyncByte = 0x47;

  // Takes the next bytes of the stream; returns the whole packets they confirm (valid until
  // the next call); the last packet and a partial one wait for the next bytes.
  std::span<const std::uint8_t> Take(std::span<const std::uint8_t> bytes);

  std::uint64_t packets() const { return packets_; }
  std::uint64_t skipped_bytes() const { return skipped_; }
  // Packets whose continuity counter did not follow the last one of their PID (a repeat of
  // the last packet is allowed, the null PID is not counted).
  std::uint64_t continuity_errors() const { return continuity_errors_; }

 private:
  void Check(std::span<const std::uint8_t> packet);

  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> out_;
  std::uint64_t packets_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t continuity_errors_ = 0;
  // Per PID: the last counter plus one, 0 while none was seen.
  std::array<std::uint8_t, 0x2000> last_counter_{};
};

}  // namespace tvb::cli
