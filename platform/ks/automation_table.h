// Automation tables: the property and method sets that a filter (or one of its nodes) answers,
// as constant data with a handler per item. The framework checks the request and buffer sizes
// of an item before it calls the item's handler.
#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"

namespace tvb::ks {

class AutomationRequest;

// A handler reads the request bytes, reads or fills the data bytes and reports the bytes it
// returned through the request.
using PropertyHandler = NTSTATUS (*)(AutomationRequest& request);
using MethodHandler = NTSTATUS (*)(AutomationRequest& request);

// Basic-support descriptions (KSPROPERTY_DESCRIPTION followed by member lists).
inline constexpr std::uint32_t KSPROPERTY_MEMBER_RANGES = 1;
inline constexpr std::uint32_t KSPROPERTY_MEMBER_STEPPEDRANGES = 2;
inline constexpr std::uint32_t KSPROPERTY_MEMBER_VALUES = 3;
inline constexpr std::uint32_t KSPROPERTY_MEMBER_FLAG_DEFAULT = 1;
inline constexpr std::uint32_t VT_I4 = 3;
inline constexpr std::uint32_t VT_ILLEGAL = 0xFFFF;
inline constexpr std::size_t kPropertyDescriptionSize = 40;
inline constexpr std::size_t kMembersHeaderSize = 16;

// One member list: its KSPROPERTY_MEMBERSHEADER fields and the members' bytes (for example one
// KSPROPERTY_STEPPING_LONG of 16 bytes, or one default LONG).
struct PropertyMemberList {
  std::uint32_t members_flags = 0;
  std::uint32_t members_size = 0;  // bytes of one member
  std::uint32_t members_count = 0;
  std::uint32_t flags = 0;
  std::span<const std::uint8_t> members{};
};

// KSPROPERTY_VALUES: the value type (a KSPROPTYPESETID_General identifier with a VT_* id) and
// the member lists reported by basic support.
struct PropertyValues {
  Identifier type{};
  std::span<const PropertyMemberList> member_lists{};
};

struct PropertyItem {
  std::uint32_t id = 0;
  PropertyHandler get = nullptr;  // none: the property cannot be read
  std::uint32_t min_property = 0;
  std::uint32_t min_data = 0;
  PropertyHandler set = nullptr;  // none: the property cannot be written
  const PropertyValues* values = nullptr;
  PropertyHandler support = nullptr;  // basic support; none: the framework answers
};

struct PropertySet {
  Guid set{};
  std::span<const PropertyItem> items{};
};

struct MethodItem {
  std::uint32_t id = 0;
  MethodHandler handler = nullptr;
  std::uint32_t min_method = 0;
  std::uint32_t min_data = 0;
  MethodHandler support = nullptr;  // basic support; none: the framework reports the flags
  std::uint32_t flags = KSMETHOD_TYPE_NONE;
};

struct MethodSet {
  Guid set{};
  std::span<const MethodItem> items{};
};

struct AutomationTable {
  std::span<const PropertySet> property_sets{};
  std::span<const MethodSet> method_sets{};
};

}  // namespace tvb::ks
