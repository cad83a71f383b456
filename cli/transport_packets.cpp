// Packet alignment and continuity counting.
#include "cli/transport_packets.h"

#include <algorithm>

namespace tvb::cli {

namespace {

constexpr std::uint16_t kNullPid = 0x1FFF;

}  // namespace

std::span<const std::uint8_t> TransportPackets::Take(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  out_.clear();
  std::size_t at = 0;
  while (pending_.size() - at >= kPacketSize) {
    if (pending_[at] != kSyncByte) {
      const auto sync = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                  pending_.end(), kSyncByte);
      const auto next = static_cast<std::size_t>(sync - pending_.begin());
      skipped_ += next - at;
      at = next;
      continue;
    }
    // A packet counts once the next one has come and starts with a sync byte too: the last
    // packet so far waits for the next bytes.
    if (pending_.size() - at == kPacketSize) break;
    if (pending_[at + kPacketSize] != kSyncByte) {
      ++skipped_;
      ++at;
      continue;
    }
    const std::span<const std::uint8_t> packet(pending_.data() + at, kPacketSize);
    Check(packet);
    out_.insert(out_.end(), packet.begin(), packet.end());
    ++packets_;
    at += kPacketSize;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return out_;
}

void TransportPackets::Check(std::span<const std::uint8_t> packet) {
  const auto pid = static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  // Only packets with payload advance the counter.
  if (pid == kNullPid || (packet[3] & 0x10) == 0) return;
  const auto counter = static_cast<std::uint8_t>(packet[3] & 0x0F);
  const std::uint8_t expected = last_counter_[pid];
  if (expected != 0) {
    const auto last = static_cast<std::uint8_t>((expected - 1) & 0x0F);
    const auto next = static_cast<std::uint8_t>((last + 1) & 0x0F);
    if (counter != next && counter != last) ++continuity_errors_;
  }
  last_counter_[pid] = static_cast<std::uint8_t>(counter + 1);
}

}  // namespace tvb::cli
