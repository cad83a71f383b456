// The broadcast support library's calls that drivers of BDA filters make: factories with a
// filter template, the per-filter change set and its methods, node property validation and
// topology creation. A filter's change set exists once InitFilter has run on it.
#pragma once

#include <cstdint>

#include "platform/bda/change_set.h"
#include "platform/bda/filter_template.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"

namespace tvb::bda {

// The library's own memory (the change sets) comes from the pool under this tag.
inline constexpr std::uint32_t kBroadcastLibraryTag = PoolTag("BdaL");

// KSMETHOD_BDA_CREATE_TOPOLOGY's request: the method header and a KSM_BDA_PIN_PAIR.
inline constexpr std::size_t kPinPairInputOffset = 24;
inline constexpr std::size_t kPinPairOutputOffset = 28;
inline constexpr std::uint32_t kCreateTopologyRequestSize = 32;

// BdaCreateFilterFactoryEx: a factory of `descriptor` (freed when the device stops) whose
// filters start from `filter_template`; both outlive the factory.
NTSTATUS CreateFilterFactoryEx(ks::Device& device, const ks::FilterDescriptor& descriptor,
                               const FilterTemplate& filter_template, ks::FilterFactory** factory);
// BdaFilterFactoryUpdateCacheData.
NTSTATUS FilterFactoryUpdateCacheData(ks::FilterFactory& factory,
                                      const ks::FilterDescriptor* descriptor);

// BdaInitFilter: gives the filter its change set, built on `filter_template` or, when none is
// given, on its factory's. STATUS_INVALID_PARAMETER when there is neither;
// STATUS_INSUFFICIENT_RESOURCES when the change set cannot be allocated.
NTSTATUS InitFilter(ks::Filter& filter, const FilterTemplate* filter_template);
// The filter's change set, or null before InitFilter.
ChangeSet* ChangeSetOf(const ks::Filter& filter);

// BdaStartChanges, BdaCheckChanges, BdaCommitChanges and BdaGetChangeState on the filter's
// change set; STATUS_INVALID_DEVICE_STATE for a filter without one.
NTSTATUS StartChanges(ks::Filter& filter);
NTSTATUS CheckChanges(ks::Filter& filter);
NTSTATUS CommitChanges(ks::Filter& filter);
NTSTATUS GetChangeState(ks::Filter& filter, ChangeState* state);

// BdaCheckChanges as a method handler, for filters that use it as it is.
NTSTATUS MethodCheckChanges(ks::AutomationRequest& request);
// BdaMethodCreateTopology as a method handler.
NTSTATUS MethodCreateTopology(ks::AutomationRequest& request);

// BdaValidateNodeProperty: the request must address a node (STATUS_INVALID_PARAMETER
// otherwise), a node of the filter's topology (STATUS_INVALID_PARAMETER), whose type carries
// the requested property (STATUS_NOT_FOUND).
NTSTATUS ValidateNodeProperty(const ks::AutomationRequest& request);

}  // namespace tvb::bda
