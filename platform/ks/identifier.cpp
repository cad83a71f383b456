// Byte forms of identifiers and requests.
#include "platform/ks/identifier.h"

#include <algorithm>

#include "platform/ks/le_bytes.h"

namespace tvb::ks {

std::array<std::uint8_t, 24> Identifier::ToBytes() const {
  std::array<std::uint8_t, 24> bytes{};
  // The set's bytes are copied in memory order, the layout FromBytes reads back from the first 16
  // bytes.
  std::copy(set.bytes.begin(), set.bytes.end(), bytes.begin());
  // StoreLe32 writes little-endian whatever the host is: an id of 1 becomes 01 00 00 00 in bytes
  // 16 to 19.
  StoreLe32(bytes, 16, id);
  StoreLe32(bytes, 20, flags);
  return bytes;
}

Identifier Identifier::FromBytes(std::span<const std::uint8_t, 24> bytes) {
  return Identifier{Guid::FromBytes(bytes.first<16>()), LoadLe32(bytes, 16), LoadLe32(bytes, 20)};
}

std::vector<std::uint8_t> RequestBytes(const Guid& set, std::uint32_t id, std::uint32_t flags) {
  const std::array<std::uint8_t, 24> header = Identifier{set, id, flags}.ToBytes();
  return std::vector<std::uint8_t>(header.begin(), header.end());
}

std::vector<std::uint8_t> NodeRequestBytes(const Guid& set, std::uint32_t id, std::uint32_t flags,
                                           std::uint32_t node_id) {
  // The topology flag is ORed into the caller's flags, so a GET (0x1) goes out as 0x10000001.
  std::vector<std::uint8_t> bytes = RequestBytes(set, id, flags | KSPROPERTY_TYPE_TOPOLOGY);
  // Growing from 24 to 32 bytes zero-fills the tail; only bytes 24 to 27 then get the node Id, so
  // the reserved word at 28 stays zero.
  bytes.resize(kNodeRequestSize, 0);
  StoreLe32(bytes, kNodeIdOffset, node_id);
  return bytes;
}

}  // namespace tvb::ks
