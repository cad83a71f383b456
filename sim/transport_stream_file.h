// A transport stream from a .ts file, played in a loop: the file must hold whole 188-byte
// packets, each starting with the sync byte 0x47.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/transport_stream_source.h"

namespace tvb::sim {

class TransportStreamFile : public TransportStreamSource {
 public:
  // Reads the whole file. None, with the reason in *error, when it cannot be read, is empty,
  // or is not a sequence of whole packets.
  static std::unique_ptr<TransportStreamFile> Open(const std::string& path, std::string* error);

  void NextPacket(std::span<std::uint8_t, kPacketSize> packet) override;
  std::size_t packets() const { return bytes_.size() / kPacketSize; }

 private:
  explicit TransportStreamFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;  // byte offset of the next packet
};

}  // namespace tvb::sim
