// Stream header fields on their little-endian bytes.
#include "platform/ks/stream_header.h"

#include "platform/ks/le_bytes.h"

namespace tvb::ks {

std::uint32_t StreamHeader::Load32(std::size_t offset) const {
  return LoadLe32(bytes_, offset);
}

std::uint64_t StreamHeader::Load64(std::size_t offset) const {
  // The low half is read from offset and the high half from offset + 4.
  return static_cast<std::uint64_t>(LoadLe32(bytes_, offset)) |
         static_cast<std::uint64_t>(LoadLe32(bytes_, offset + 4)) << 32;
}

void StreamHeader::Store32(std::size_t offset, std::uint32_t value) {
  StoreLe32(bytes_, offset, value);
}

void StreamHeader::Store64(std::size_t offset, std::uint64_t value) {
  // The value is split in two halves. For example, 0x100000002 stores 2 at offset and 1 at offset
  // + 4.
  StoreLe32(bytes_, offset, static_cast<std::uint32_t>(value));
  StoreLe32(bytes_, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace tvb::ks
