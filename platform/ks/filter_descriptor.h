// Filter descriptors: what a filter factory makes, as constant tables (pins with their data
// ranges and mediums, topology nodes and connections, automation tables, dispatch routines).
#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/ks/allocator_framing.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"
#include "platform/ks/pin_dispatch.h"

namespace tvb::ks {

class Filter;

inline constexpr std::uint32_t KSFILTER_DESCRIPTOR_VERSION = 0xFFFFFFFF;
// Stands for the filter itself in a topology connection.
inline constexpr std::uint32_t KSFILTER_NODE = 0xFFFFFFFF;
// Create-item flag of a filter factory: the factory goes away when its device stops.
inline constexpr std::uint32_t KSCREATE_ITEM_FREEONSTOP = 0x00000008;

// Pin flags (KSPIN_FLAG_*) that the descriptors use.
inline constexpr std::uint32_t KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING = 0x00000001;
inline constexpr std::uint32_t KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING = 0x00000010;
inline constexpr std::uint32_t KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING = 0x00000040;
inline constexpr std::uint32_t KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY = 0x00010000;
inline constexpr std::uint32_t KSPIN_FLAG_USE_STANDARD_TRANSPORT = 0x00040000;
inline constexpr std::uint32_t KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT = 0x00080000;
inline constexpr std::uint32_t KSPIN_FLAG_FIXED_FORMAT = 0x00100000;

enum class DataFlow : std::uint32_t { kIn = 1, kOut = 2 };
enum class Communication : std::uint32_t {
  kNone = 0,
  kSink = 1,
  kSource = 2,
  kBoth = 3,
  kBridge = 4
};

struct PinDescriptor {
  std::span<const PinInterface> interfaces{};
  std::span<const Medium> mediums{};
  std::span<const DataRange> data_ranges{};
  DataFlow data_flow = DataFlow::kIn;
  Communication communication = Communication::kNone;
  Guid category{};
  Guid name{};
  std::uint32_t flags = 0;
  std::uint32_t instances_possible = 0;
  std::uint32_t instances_necessary = 0;
  // KSPIN_DESCRIPTOR_EX: none of these means a pin without routines, properties, framing or
  // intersection handler (the framework then offers a range of specifier "none" as it is).
  const PinDispatch* dispatch = nullptr;
  const AutomationTable* automation = nullptr;
  const AllocatorFraming* allocator_framing = nullptr;
  IntersectHandler intersect = nullptr;
};

struct NodeDescriptor {
  const AutomationTable* automation = nullptr;
  Guid type{};
  Guid name{};  // null when the node has no name
};

struct TopologyConnection {
  std::uint32_t from_node = KSFILTER_NODE;
  std::uint32_t from_node_pin = 0;
  std::uint32_t to_node = KSFILTER_NODE;
  std::uint32_t to_node_pin = 0;

  friend constexpr bool operator==(const TopologyConnection&, const TopologyConnection&) = default;
};

// Called when an application opens a filter (create) and when it closes it; a failed create
// leaves no filter.
struct FilterDispatch {
  NTSTATUS (*create)(Filter& filter) = nullptr;
  NTSTATUS (*close)(Filter& filter) = nullptr;
};

struct FilterDescriptor {
  const FilterDispatch* dispatch = nullptr;
  const AutomationTable* automation = nullptr;
  std::uint32_t version = KSFILTER_DESCRIPTOR_VERSION;
  std::uint32_t flags = 0;
  Guid reference_guid{};  // the reference string of the factory's device interfaces
  std::span<const PinDescriptor> pins{};
  std::span<const Guid> categories{};
  std::span<const NodeDescriptor> nodes{};
  std::span<const TopologyConnection> connections{};
};

}  // namespace tvb::ks
