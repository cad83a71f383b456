// Reading and looping a .ts file.
#include "sim/transport_stream_file.h"

#include <algorithm>
#include <iterator>

#include "sim/setting_text.h"

namespace tvb::sim {

std::unique_ptr<TransportStreamFile> TransportStreamFile::Open(const std::string& path,
                                                               std::string* error) {
  std::string text;
  if (!setting_text::ReadWholeFile(path, &text)) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  // An empty file is refused as well, which keeps bytes_ non-empty for the modulo in NextPacket.
  if (text.empty() || text.size() % kPacketSize != 0) {
    *error = path + ": not a transport stream (" + std::to_string(text.size()) +
             " bytes, not whole 188-byte packets)";
    return nullptr;
  }
  // Only the first byte of each packet is checked; the rest of each header is passed on as it is.
  for (std::size_t at = 0; at < text.size(); at += kPacketSize) {
    if (static_cast<std::uint8_t>(text[at]) != kSyncByte) {
      *error = path + ": not a transport stream (no sync byte 0x47 at packet " +
               std::to_string(at / kPacketSize) + ")";
      return nullptr;
    }
  }
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<TransportStreamFile>(new TransportStreamFile(std::move(bytes)));
}

void TransportStreamFile::NextPacket(std::span<std::uint8_t, kPacketSize> packet) {
  const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(next_);
  std::copy(first, first + kPacketSize, packet.begin());
  // Steps one packet and wraps to offset 0 after the last: a three-packet file yields offsets 0,
  // 188, 376, 0, 188 and so on.
  next_ = (next_ + kPacketSize) % bytes_.size();
}

}  // namespace tvb::sim
