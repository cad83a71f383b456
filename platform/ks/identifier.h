// The 24-byte identifier (set GUID, Id, Flags) that heads every property and method request and
// names mediums and pin interfaces, with the flag values of requests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ks/guid.h"

namespace tvb::ks {

struct Identifier {
  Guid set{};
  std::uint32_t id = 0;
  std::uint32_t flags = 0;

  // Bytes 0-15 the set, 16-19 the Id, 20-23 the Flags (little-endian).
  std::array<std::uint8_t, 24> ToBytes() const;
  static Identifier FromBytes(std::span<const std::uint8_t, 24> bytes);

  friend constexpr bool operator==(const Identifier&, const Identifier&) = default;
};

static_assert(sizeof(Identifier) == 24);

// A pin medium (KSPIN_MEDIUM): medium set, instance Id, Flags. Filters whose pins carry the same
// medium are meant to be connected.
using Medium = Identifier;
// A pin interface (KSPIN_INTERFACE).
using PinInterface = Identifier;

// A property or method request is an Identifier; a node request (KSP_NODE) adds the node Id and
// a reserved word.
inline constexpr std::size_t kRequestHeaderSize = 24;
inline constexpr std::size_t kNodeRequestSize = 32;
inline constexpr std::size_t kNodeIdOffset = 24;

// Property request types and modifiers (KSPROPERTY_TYPE_*).
inline constexpr std::uint32_t KSPROPERTY_TYPE_GET = 0x00000001;
inline constexpr std::uint32_t KSPROPERTY_TYPE_SET = 0x00000002;
inline constexpr std::uint32_t KSPROPERTY_TYPE_SETSUPPORT = 0x00000100;
inline constexpr std::uint32_t KSPROPERTY_TYPE_BASICSUPPORT = 0x00000200;
inline constexpr std::uint32_t KSPROPERTY_TYPE_TOPOLOGY = 0x10000000;

// Method types (KSMETHOD_TYPE_*): the direction of the data buffer, plus the support queries.
inline constexpr std::uint32_t KSMETHOD_TYPE_NONE = 0x00000000;
inline constexpr std::uint32_t KSMETHOD_TYPE_READ = 0x00000001;
inline constexpr std::uint32_t KSMETHOD_TYPE_WRITE = 0x00000002;
inline constexpr std::uint32_t KSMETHOD_TYPE_MODIFY = 0x00000003;
inline constexpr std::uint32_t KSMETHOD_TYPE_SOURCE = 0x00000004;
inline constexpr std::uint32_t KSMETHOD_TYPE_SETSUPPORT = 0x00000100;
inline constexpr std::uint32_t KSMETHOD_TYPE_BASICSUPPORT = 0x00000200;
inline constexpr std::uint32_t KSMETHOD_TYPE_TOPOLOGY = 0x10000000;

// Request bytes as an application builds them: the 24-byte header, or the 32-byte node form
// (the topology flag is added).
std::vector<std::uint8_t> RequestBytes(const Guid& set, std::uint32_t id, std::uint32_t flags);
std::vector<std::uint8_t> NodeRequestBytes(const Guid& set, std::uint32_t id, std::uint32_t flags,
                                           std::uint32_t node_id);

}  // namespace tvb::ks
