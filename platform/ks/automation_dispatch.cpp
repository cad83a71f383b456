// Routing of property and method requests to their handlers, with the framework's checks.
#include "platform/ks/automation_dispatch.h"

#include <vector>

#include "platform/ks/automation_request.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/filter.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/pin.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::ks {

namespace {

// Size of the access-flags word written first by basic support; a buffer of at least this size
// always gets that much of an answer.
constexpr std::uint32_t kAccessSize = 4;

// The parsed head of a request.
struct RequestHead {
  Identifier identifier;
  std::uint32_t node_id = AutomationRequest::kNoNode;
  std::uint32_t type = 0;  // the flags without the topology modifier
};

// Strips the topology bit from the flags so later code compares plain types, and reads a node id
// only when that bit is set, which then demands the longer request; GET with the topology bit
// yields type GET and the id at kNodeIdOffset.
NTSTATUS ParseHead(std::span<const std::uint8_t> request, RequestHead* head) {
  if (request.size() < kRequestHeaderSize) return STATUS_BUFFER_TOO_SMALL;
  head->identifier = Identifier::FromBytes(request.first<kRequestHeaderSize>());
  head->type = head->identifier.flags & ~KSPROPERTY_TYPE_TOPOLOGY;
  if ((head->identifier.flags & KSPROPERTY_TYPE_TOPOLOGY) != 0) {
    if (request.size() < kNodeRequestSize) return STATUS_BUFFER_TOO_SMALL;
    head->node_id = LoadLe32(request, kNodeIdOffset);
  }
  return STATUS_SUCCESS;
}

template <typename Item>
struct Lookup {
  // Kept apart from item so set-support can succeed for a known set even when the requested id is
  // absent.
  bool set_found = false;
  const Item* item = nullptr;
};

// The filter's table and then its nodes' tables.
std::vector<const AutomationTable*> FilterTables(const FilterDescriptor& descriptor) {
  // The filter's table comes first and the nodes follow in node order, which decides which item
  // wins when two tables hold the same set and id; null tables are skipped in Find.
  std::vector<const AutomationTable*> tables = {descriptor.automation};
  for (const NodeDescriptor& node : descriptor.nodes) tables.push_back(node.automation);
  return tables;
}

// Searches the tables in order; `sets` picks property or method sets.
template <typename Set, typename Item>
Lookup<Item> Find(const std::vector<const AutomationTable*>& tables,
                  std::span<const Set> AutomationTable::*sets, const Identifier& identifier) {
  // Returns the first matching item across all tables; once any table has the set, set_found stays
  // true even if no table has the id.
  Lookup<Item> found;
  for (const AutomationTable* table : tables) {
    if (table == nullptr) continue;
    for (const Set& set : table->*sets) {
      // A set may appear in several tables, so a set without the id lets the search go on to later
      // tables.
      if (set.set != identifier.set) continue;
      found.set_found = true;
      for (const Item& item : set.items) {
        if (item.id == identifier.id) {
          found.item = &item;
          return found;
        }
      }
    }
  }
  return found;
}

// Checks the data size against the item's minimum and calls the handler.
NTSTATUS CallHandler(NTSTATUS (*handler)(AutomationRequest&), std::uint32_t min_data,
                     bool size_query, std::size_t preset, Filter& filter, Pin* pin,
                     const RequestHead& head, std::span<const std::uint8_t> request,
                     std::span<std::uint8_t> data, std::size_t* bytes_returned) {
  // A missing handler for the requested access, such as a set on a get-only property, reports
  // STATUS_NOT_FOUND.
  if (handler == nullptr) return STATUS_NOT_FOUND;
  // With a minimum of 8 and an empty buffer on a size query the result is STATUS_BUFFER_OVERFLOW;
  // a 2-byte buffer gives STATUS_BUFFER_TOO_SMALL; both report 8 as the bytes returned.
  if (data.size() < min_data) {
    *bytes_returned = min_data;
    return data.empty() && size_query ? STATUS_BUFFER_OVERFLOW : STATUS_BUFFER_TOO_SMALL;
  }
  AutomationRequest call(filter, head.identifier, head.node_id, request, data, preset, pin);
  const NTSTATUS status = handler(call);
  *bytes_returned = call.bytes_returned();
  return status;
}

// The framework's answer to a basic-support query of an item without a support handler: the
// access flags alone (4 bytes), or a KSPROPERTY_DESCRIPTION followed by the item's member lists
// when the buffer takes them.
NTSTATUS PropertyBasicSupport(const PropertyItem& item, std::span<std::uint8_t> data,
                              std::size_t* bytes_returned) {
  // The access flags follow only from which of the get and set handlers exist.
  const std::uint32_t access = (item.get != nullptr ? KSPROPERTY_TYPE_GET : 0) |
                               (item.set != nullptr ? KSPROPERTY_TYPE_SET : 0);
  std::span<const PropertyMemberList> lists;
  // Without a values description the type is the general set with VT_ILLEGAL and there are no
  // member lists.
  Identifier type{KSPROPTYPESETID_General, VT_ILLEGAL, 0};
  if (item.values != nullptr) {
    lists = item.values->member_lists;
    type = item.values->type;
  }
  // Full size: the description plus, for each list, its header and its raw member bytes; one list
  // with 8 member bytes gives kPropertyDescriptionSize + kMembersHeaderSize + 8.
  std::size_t total = kPropertyDescriptionSize;
  for (const PropertyMemberList& list : lists) total += kMembersHeaderSize + list.members.size();

  // An empty buffer is a size query and learns the full size, including the lists.
  if (data.empty()) {
    *bytes_returned = total;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (data.size() < kAccessSize) {
    *bytes_returned = kAccessSize;
    return STATUS_BUFFER_TOO_SMALL;
  }
  StoreLe32(data, 0, access);
  // A buffer that holds the flags but not the whole description succeeds with only the flags and
  // reports 4 bytes.
  if (data.size() < kPropertyDescriptionSize) {
    *bytes_returned = kAccessSize;
    return STATUS_SUCCESS;
  }
  // Description layout: access at 0, full size at 4, the 24-byte type identifier at 8, list count
  // at 32 and a zero at 36.
  StoreLe32(data, 4, static_cast<std::uint32_t>(total));
  const std::array<std::uint8_t, 24> type_bytes = type.ToBytes();
  std::copy(type_bytes.begin(), type_bytes.end(), data.begin() + 8);
  StoreLe32(data, 32, static_cast<std::uint32_t>(lists.size()));
  StoreLe32(data, 36, 0);
  // A buffer that holds the description but not the lists succeeds with the description alone; the
  // full size at offset 4 tells the caller how large to ask again.
  if (data.size() < total) {
    *bytes_returned = kPropertyDescriptionSize;
    return STATUS_SUCCESS;
  }
  std::size_t offset = kPropertyDescriptionSize;
  for (const PropertyMemberList& list : lists) {
    // Each list is a header of four 32-bit fields followed at once by its raw member bytes.
    StoreLe32(data, offset, list.members_flags);
    StoreLe32(data, offset + 4, list.members_size);
    StoreLe32(data, offset + 8, list.members_count);
    StoreLe32(data, offset + 12, list.flags);
    std::copy(list.members.begin(), list.members.end(),
              data.begin() + static_cast<std::ptrdiff_t>(offset + kMembersHeaderSize));
    offset += kMembersHeaderSize + list.members.size();
  }
  *bytes_returned = total;
  return STATUS_SUCCESS;
}

// A method's basic support: its method type flags.
NTSTATUS MethodBasicSupport(const MethodItem& item, std::span<std::uint8_t> data,
                            std::size_t* bytes_returned) {
  *bytes_returned = kAccessSize;
  // The needed size is reported before this check, so both an empty and a short buffer learn it.
  if (data.size() < kAccessSize) {
    return data.empty() ? STATUS_BUFFER_OVERFLOW : STATUS_BUFFER_TOO_SMALL;
  }
  StoreLe32(data, 0, item.flags);
  return STATUS_SUCCESS;
}

}  // namespace

namespace {

NTSTATUS DispatchPropertyIn(const std::vector<const AutomationTable*>& tables, Filter& filter,
                            Pin* pin, std::span<const std::uint8_t> request,
                            std::span<std::uint8_t> data, std::size_t* bytes_returned) {
  *bytes_returned = 0;
  RequestHead head;
  const NTSTATUS status = ParseHead(request, &head);
  if (!NT_SUCCESS(status)) return status;
  const Lookup<PropertyItem> found =
      Find<PropertySet, PropertyItem>(tables, &AutomationTable::property_sets, head.identifier);
  // Set support is answered here before any item check, so a known set with an unknown id still
  // succeeds and no handler is called.
  if (head.type == KSPROPERTY_TYPE_SETSUPPORT) {
    return found.set_found ? STATUS_SUCCESS : STATUS_NOT_FOUND;
  }
  if (found.item == nullptr) return STATUS_NOT_FOUND;
  const PropertyItem& item = *found.item;
  // The request minimum is per item, so it can be checked only once the item is known.
  if (request.size() < item.min_property) return STATUS_BUFFER_TOO_SMALL;

  switch (head.type) {
    case KSPROPERTY_TYPE_BASICSUPPORT:
      // A support handler gets no data minimum and no size-query handling, so even an empty buffer
      // reaches it.
      if (item.support == nullptr) return PropertyBasicSupport(item, data, bytes_returned);
      return CallHandler(item.support, 0, false, 0, filter, pin, head, request, data,
                         bytes_returned);
    case KSPROPERTY_TYPE_GET:
      // Only a get treats an empty buffer as a size query.
      return CallHandler(item.get, item.min_data, true, item.min_data, filter, pin, head, request,
                         data, bytes_returned);
    case KSPROPERTY_TYPE_SET:
      return CallHandler(item.set, item.min_data, false, 0, filter, pin, head, request, data,
                         bytes_returned);
    default:
      // The type is compared exactly, so combined flags such as GET and SET together end here.
      return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS DispatchProperty(Filter& filter, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data, std::size_t* bytes_returned) {
  // Filter requests search the filter's and its nodes' tables and give the handler no pin.
  return DispatchPropertyIn(FilterTables(filter.descriptor()), filter, nullptr, request, data,
                            bytes_returned);
}

NTSTATUS DispatchPinProperty(Pin& pin, std::span<const std::uint8_t> request,
                             std::span<std::uint8_t> data, std::size_t* bytes_returned) {
  // Pin requests search only the pin's own table while the handler still receives the pin's
  // filter; a null table there leaves every id not found.
  return DispatchPropertyIn({pin.descriptor().automation}, pin.filter(), &pin, request, data,
                            bytes_returned);
}

// Follows the property path through the filter and node tables, but with method sets and without a
// pin.
NTSTATUS DispatchMethod(Filter& filter, std::span<const std::uint8_t> request,
                        std::span<std::uint8_t> data, std::size_t* bytes_returned) {
  *bytes_returned = 0;
  RequestHead head;
  const NTSTATUS status = ParseHead(request, &head);
  if (!NT_SUCCESS(status)) return status;
  const Lookup<MethodItem> found = Find<MethodSet, MethodItem>(
      FilterTables(filter.descriptor()), &AutomationTable::method_sets, head.identifier);
  if (head.type == KSMETHOD_TYPE_SETSUPPORT) {
    return found.set_found ? STATUS_SUCCESS : STATUS_NOT_FOUND;
  }
  if (found.item == nullptr) return STATUS_NOT_FOUND;
  const MethodItem& item = *found.item;
  if (request.size() < item.min_method) return STATUS_BUFFER_TOO_SMALL;

  if (head.type == KSMETHOD_TYPE_BASICSUPPORT) {
    if (item.support == nullptr) return MethodBasicSupport(item, data, bytes_returned);
    return CallHandler(item.support, 0, false, 0, filter, nullptr, head, request, data,
                       bytes_returned);
  }
  // Any other type invokes the method; the item's own flags say how its data buffer is used,
  // and only a method that returns data can be asked for its size with an empty buffer.
  const bool returns_data = (item.flags & KSMETHOD_TYPE_READ) != 0;
  // The method gets its data minimum, but a size query with an empty buffer applies only to
  // methods flagged as reading.
  return CallHandler(item.handler, item.min_data, returns_data, 0, filter, nullptr, head, request,
                     data, bytes_returned);
}

}  // namespace tvb::ks
