// The broadcast support library's calls.
#include "platform/bda/broadcast_library.h"

#include <algorithm>

#include "platform/ks/le_bytes.h"

namespace tvb::bda {

namespace {

// Serves as the bag's free callback for InitFilter's change sets: it casts the untyped item back
// to ChangeSet so that Pool's deleter frees it as that type.
void FreeChangeSet(void* item) {
  Pool::Deleter{}(static_cast<ChangeSet*>(item));
}

// Whether `automation` answers property `id` of `set`.
bool HasProperty(const ks::AutomationTable* automation, const ks::Guid& set, std::uint32_t id) {
  // A node without an automation table answers no property; otherwise some property set must match
  // `set` and list an item with this `id`.
  if (automation == nullptr) return false;
  return std::any_of(automation->property_sets.begin(), automation->property_sets.end(),
                     [&](const ks::PropertySet& property_set) {
                       return property_set.set == set &&
                              std::any_of(
                                  property_set.items.begin(), property_set.items.end(),
                                  [&](const ks::PropertyItem& item) { return item.id == id; });
                     });
}

}  // namespace

// The factory has an empty reference name and is freed on device stop; `factory` may be null, and
// on failure it is left untouched.
NTSTATUS CreateFilterFactoryEx(ks::Device& device, const ks::FilterDescriptor& descriptor,
                               const FilterTemplate& filter_template, ks::FilterFactory** factory) {
  ks::FilterFactory* made = nullptr;
  const NTSTATUS status =
      device.CreateFilterFactory(descriptor, "", ks::KSCREATE_ITEM_FREEONSTOP, &made);
  if (!NT_SUCCESS(status)) return status;
  // Only the template's address is stored, so InitFilter can find it later when it is given none;
  // the template must outlive the factory and every filter it makes.
  made->set_library_data(&filter_template);
  if (factory != nullptr) *factory = made;
  return STATUS_SUCCESS;
}

NTSTATUS FilterFactoryUpdateCacheData(ks::FilterFactory& factory,
                                      const ks::FilterDescriptor* descriptor) {
  return factory.UpdateCacheData(descriptor);
}

NTSTATUS InitFilter(ks::Filter& filter, const FilterTemplate* filter_template) {
  if (filter_template == nullptr) {
    filter_template = static_cast<const FilterTemplate*>(filter.factory().library_data());
  }
  if (filter_template == nullptr) return STATUS_INVALID_PARAMETER;
  // The change set keeps a reference to the template rather than a copy, so the template's pin
  // pairings must stay valid while the filter lives.
  Pool::Ptr<ChangeSet> change_set = Pool::Make<ChangeSet>(kBroadcastLibraryTag, *filter_template);
  if (!change_set) return STATUS_INSUFFICIENT_RESOURCES;
  // The bag takes ownership before the pointer is released; if Add fails, the Ptr frees the new
  // change set, and the filter keeps its previous context.
  const NTSTATUS status = filter.bag().Add(change_set.get(), FreeChangeSet);
  if (!NT_SUCCESS(status)) return status;
  // A second initialization replaces the first; the bag frees both at the close.
  filter.set_library_context(change_set.release());
  return STATUS_SUCCESS;
}

ChangeSet* ChangeSetOf(const ks::Filter& filter) {
  return static_cast<ChangeSet*>(filter.library_context());
}

// Each of these wrappers relies on the change set's own locking; a filter whose InitFilter never
// ran, or failed the first time, has a null context and gets STATUS_INVALID_DEVICE_STATE.
NTSTATUS StartChanges(ks::Filter& filter) {
  ChangeSet* change_set = ChangeSetOf(filter);
  return change_set != nullptr ? change_set->Start() : STATUS_INVALID_DEVICE_STATE;
}

NTSTATUS CheckChanges(ks::Filter& filter) {
  ChangeSet* change_set = ChangeSetOf(filter);
  return change_set != nullptr ? change_set->Check() : STATUS_INVALID_DEVICE_STATE;
}

NTSTATUS CommitChanges(ks::Filter& filter) {
  ChangeSet* change_set = ChangeSetOf(filter);
  return change_set != nullptr ? change_set->Commit() : STATUS_INVALID_DEVICE_STATE;
}

NTSTATUS GetChangeState(ks::Filter& filter, ChangeState* state) {
  ChangeSet* change_set = ChangeSetOf(filter);
  if (change_set == nullptr) return STATUS_INVALID_DEVICE_STATE;
  *state = change_set->State();
  return STATUS_SUCCESS;
}

NTSTATUS MethodCheckChanges(ks::AutomationRequest& request) {
  // The request body is ignored; only the filter it addresses is used.
  return CheckChanges(request.filter());
}

NTSTATUS MethodCreateTopology(ks::AutomationRequest& request) {
  const auto bytes = request.request();
  // The size is checked before the filter's state. Example: a 28-byte request, which is the header
  // and the input pin only, returns STATUS_BUFFER_TOO_SMALL even on a filter without a change set.
  if (bytes.size() < kCreateTopologyRequestSize) return STATUS_BUFFER_TOO_SMALL;
  ChangeSet* change_set = ChangeSetOf(request.filter());
  if (change_set == nullptr) return STATUS_INVALID_DEVICE_STATE;
  // The pin types are read little-endian: input at byte 24 and output at byte 28. CreateTopology
  // then requires an open set and a matching pairing.
  return change_set->CreateTopology(
      {ks::LoadLe32(bytes, kPinPairInputOffset), ks::LoadLe32(bytes, kPinPairOutputOffset)});
}

NTSTATUS ValidateNodeProperty(const ks::AutomationRequest& request) {
  const std::uint32_t node = request.node_id();
  // The checks run in a fixed order. Example: on a filter with 2 nodes, node id 2 fails the range
  // test with STATUS_INVALID_PARAMETER before any property lookup.
  if (node == ks::AutomationRequest::kNoNode) return STATUS_INVALID_PARAMETER;
  const auto& nodes = request.filter().descriptor().nodes;
  if (node >= nodes.size()) return STATUS_INVALID_PARAMETER;
  const ks::Identifier& identifier = request.identifier();
  // Only the addressed node's own automation table is searched, so a property that another node
  // answers still yields STATUS_NOT_FOUND.
  if (!HasProperty(nodes[node].automation, identifier.set, identifier.id)) {
    return STATUS_NOT_FOUND;
  }
  return STATUS_SUCCESS;
}

}  // namespace tvb::bda
