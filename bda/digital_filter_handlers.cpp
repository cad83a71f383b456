// The digital TV tuner filter's handlers.
#include "bda/digital_filter_handlers.h"

#include <cstdint>

#include "bda/digital_tune_state.h"
#include "bda/digital_tv.h"
#include "platform/bda/bda_guids.h"
#include "platform/bda/broadcast_library.h"
#include "platform/kernel/pool.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

using namespace bda;

// The filter's context holds the DigitalTuneState that CreateFilter allocated; it is null after a
// failed allocation or after CloseFilter, which is why every handler checks it.
DigitalTuneState* StateOf(const ks::Filter& filter) {
  return static_cast<DigitalTuneState*>(filter.context());
}

// Both dispatch tables share this create; the only difference between their filters is the
// Receiver stored in the state, which later picks the demodulator and the front-end type.
NTSTATUS CreateFilter(ks::Filter& filter, DigitalTuneState::Receiver receiver) {
  // The device loses its context at removal, before the parts behind the factory go.
  if (filter.device().context() == nullptr) return STATUS_UNSUCCESSFUL;
  // The factory's context is the DigitalTv given when the tuner factory was created; without it
  // there is no device to tune.
  auto* device = static_cast<DigitalTv*>(filter.factory().context());
  if (device == nullptr) return STATUS_UNSUCCESSFUL;
  Pool::Ptr<DigitalTuneState> state =
      Pool::Make<DigitalTuneState>(kDriverPoolTag, *device, receiver, device->Hooks.DemodGpioPin());
  // On allocation failure the context is cleared, so the close path finds null and returns success
  // without freeing anything.
  if (!state) {
    filter.set_context(nullptr);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  {
    // Setting DigitalFilterOpened under PowerMutex tells the next EnterDigitalMode or
    // CommitChanges, which read and clear it under the same lock, to notify the demodulator that a
    // filter was opened.
    std::lock_guard power(device->PowerMutex);
    device->DigitalFilterOpened = 1;
  }
  // Ownership moves from the pool pointer to the filter context here; from now on only CloseFilter
  // frees it.
  filter.set_context(state.release());
  // The close frees the state whatever happens here.
  return NT_SUCCESS(InitFilter(filter, nullptr)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS CreatePrimary(ks::Filter& filter) {
  return CreateFilter(filter, DigitalTuneState::Receiver::kPrimary);
}

NTSTATUS CreateSecondReceiver(ks::Filter& filter) {
  return CreateFilter(filter, DigitalTuneState::Receiver::kSecond);
}

NTSTATUS CloseFilter(ks::Filter& filter) {
  DigitalTuneState* state = StateOf(filter);
  // A filter whose create failed before storing state has nothing to release.
  if (state == nullptr) return STATUS_SUCCESS;
  // Close runs before the free because it needs the state's receiver to find the demodulator to
  // stop.
  state->Close();
  Pool::Deleter{}(state);
  // Clearing the context makes a second close, or a late handler, see null rather than freed
  // memory.
  filter.set_context(nullptr);
  return STATUS_SUCCESS;
}

NTSTATUS StartChangesMethod(ks::AutomationRequest& request) {
  DigitalTuneState* state = StateOf(request.filter());
  // A filter without state fails the method instead of reaching the library's change-sync calls.
  return state != nullptr ? state->StartChanges(request.filter()) : STATUS_UNSUCCESSFUL;
}

NTSTATUS CommitChangesMethod(ks::AutomationRequest& request) {
  DigitalTuneState* state = StateOf(request.filter());
  return state != nullptr ? state->CommitChanges(request.filter()) : STATUS_UNSUCCESSFUL;
}

NTSTATUS GetChangeStateMethod(ks::AutomationRequest& request) {
  DigitalTuneState* state = StateOf(request.filter());
  if (state == nullptr) return STATUS_UNSUCCESSFUL;
  // GetChangeState always sets the byte count, also for the size query with an empty buffer, so it
  // is reported even when the status is STATUS_MORE_ENTRIES.
  std::size_t returned = 0;
  const NTSTATUS status = state->GetChangeState(request.filter(), request.data(), &returned);
  request.set_bytes_returned(returned);
  return status;
}

// A node property: the request is validated against the filter's topology first.
template <typename Get>
NTSTATUS GetValue(ks::AutomationRequest& request, Get get) {
  // Validation comes before the state check, so a malformed node request is refused with the
  // library's status even on a filter without state.
  const NTSTATUS status = ValidateNodeProperty(request);
  if (!NT_SUCCESS(status)) return status;
  DigitalTuneState* state = StateOf(request.filter());
  if (state == nullptr) return STATUS_UNSUCCESSFUL;
  // The getter's result, signed or unsigned, is written as its 32-bit pattern in little-endian
  // order at the start of the buffer; a negative strength from the second receiver thus arrives as
  // its two's complement.
  ks::StoreLe32(request.data(), 0, static_cast<std::uint32_t>(get(*state)));
  request.set_bytes_returned(kNodeValueSize);
  return STATUS_SUCCESS;
}

// Set handlers report no bytes; the setter only records a pending value, and the hardware sees it
// at the next commit.
template <typename Set>
NTSTATUS SetValue(ks::AutomationRequest& request, Set set) {
  const NTSTATUS status = ValidateNodeProperty(request);
  if (!NT_SUCCESS(status)) return status;
  DigitalTuneState* state = StateOf(request.filter());
  if (state == nullptr) return STATUS_UNSUCCESSFUL;
  set(*state, ks::LoadLe32(request.data(), 0));
  return STATUS_SUCCESS;
}

NTSTATUS GetFrequency(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.Frequency(); });
}
NTSTATUS SetFrequency(ks::AutomationRequest& request) {
  return SetValue(request,
                  [](DigitalTuneState& state, std::uint32_t v) { state.RequestFrequency(v); });
}
NTSTATUS GetMultiplier(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.Multiplier(); });
}
NTSTATUS SetMultiplier(ks::AutomationRequest& request) {
  return SetValue(request,
                  [](DigitalTuneState& state, std::uint32_t v) { state.RequestMultiplier(v); });
}
NTSTATUS GetBandwidth(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.Bandwidth(); });
}
NTSTATUS SetBandwidth(ks::AutomationRequest& request) {
  return SetValue(request,
                  [](DigitalTuneState& state, std::uint32_t v) { state.RequestBandwidth(v); });
}
NTSTATUS GetModulation(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.Modulation(); });
}
NTSTATUS SetModulation(ks::AutomationRequest& request) {
  // The property's 32 bits are taken as signed, so a caller writing -1 reaches RequestModulation
  // as not set and changes nothing.
  return SetValue(request, [](DigitalTuneState& state, std::uint32_t v) {
    state.RequestModulation(static_cast<std::int32_t>(v));
  });
}
NTSTATUS GetSymbolRate(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.SymbolRate(); });
}
NTSTATUS SetSymbolRate(ks::AutomationRequest& request) {
  return SetValue(request,
                  [](DigitalTuneState& state, std::uint32_t v) { state.RequestSymbolRate(v); });
}
NTSTATUS GetStrength(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.SignalStrength(); });
}
NTSTATUS GetQuality(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.SignalQuality(); });
}
NTSTATUS GetLocked(ks::AutomationRequest& request) {
  return GetValue(request, [](DigitalTuneState& state) { return state.SignalLocked(); });
}

// Start and commit go to the filter's DigitalTuneState, check-changes straight to the library's
// handler; only get-change-state writes data back, hence its read flag.
constexpr ks::MethodItem kChangeSyncMethods[] = {
    {.id = KSMETHOD_BDA_START_CHANGES, .handler = StartChangesMethod, .min_method = kMethodSize},
    {.id = KSMETHOD_BDA_CHECK_CHANGES, .handler = MethodCheckChanges, .min_method = kMethodSize},
    {.id = KSMETHOD_BDA_COMMIT_CHANGES, .handler = CommitChangesMethod, .min_method = kMethodSize},
    {.id = KSMETHOD_BDA_GET_CHANGE_STATE,
     .handler = GetChangeStateMethod,
     .min_method = kMethodSize,
     .flags = ks::KSMETHOD_TYPE_READ},
};

// Topology creation is the library's handler; the request must be at least
// kCreateTopologyRequestSize bytes.
constexpr ks::MethodItem kDeviceConfigurationMethods[] = {
    {.id = KSMETHOD_BDA_CREATE_TOPOLOGY,
     .handler = MethodCreateTopology,
     .min_method = kCreateTopologyRequestSize,
     .flags = ks::KSMETHOD_TYPE_WRITE},
};

constexpr ks::MethodSet kTunerFilterMethodSets[] = {
    {KSMETHODSETID_BdaChangeSync, kChangeSyncMethods},
    {KSMETHODSETID_BdaDeviceConfiguration, kDeviceConfigurationMethods},
};

// Every node item needs a node-property request of kNodePropertySize bytes and a value buffer of
// kNodeValueSize bytes; a null get or set leaves that direction without a handler.
constexpr ks::PropertyItem NodeItem(std::uint32_t id, ks::PropertyHandler get,
                                    ks::PropertyHandler set) {
  return {.id = id,
          .get = get,
          .min_property = kNodePropertySize,
          .min_data = kNodeValueSize,
          .set = set};
}

constexpr ks::PropertyItem kFrequencyFilterItems[] = {
    NodeItem(KSPROPERTY_BDA_RF_TUNER_FREQUENCY, GetFrequency, SetFrequency),
    NodeItem(KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, GetMultiplier, SetMultiplier),
    NodeItem(KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, GetBandwidth, SetBandwidth),
};

// Strength and quality are both the demodulator's quality figure (scaled on the second
// receiver); present and locked are its lock.
constexpr ks::PropertyItem kSignalStatsItems[] = {
    NodeItem(KSPROPERTY_BDA_SIGNAL_STRENGTH, GetStrength, nullptr),
    NodeItem(KSPROPERTY_BDA_SIGNAL_PRESENT, GetLocked, nullptr),
    NodeItem(KSPROPERTY_BDA_SIGNAL_QUALITY, GetQuality, nullptr),
    NodeItem(KSPROPERTY_BDA_SIGNAL_LOCKED, GetLocked, nullptr),
};

constexpr ks::PropertyItem kDigitalDemodulatorItems[] = {
    NodeItem(KSPROPERTY_BDA_MODULATION_TYPE, GetModulation, SetModulation),
    NodeItem(KSPROPERTY_BDA_INNER_FEC_TYPE, nullptr, nullptr),
    NodeItem(KSPROPERTY_BDA_INNER_FEC_RATE, nullptr, nullptr),
    NodeItem(KSPROPERTY_BDA_OUTER_FEC_TYPE, nullptr, nullptr),
    NodeItem(KSPROPERTY_BDA_OUTER_FEC_RATE, nullptr, nullptr),
    NodeItem(KSPROPERTY_BDA_SYMBOL_RATE, GetSymbolRate, SetSymbolRate),
    NodeItem(KSPROPERTY_BDA_GUARD_INTERVAL, nullptr, nullptr),
    NodeItem(KSPROPERTY_BDA_TRANSMISSION_MODE, nullptr, nullptr),
};

// The signal statistics appear on both nodes, so either node answers them from the same filter
// state.
constexpr ks::PropertySet kRfTunerPropertySets[] = {
    {KSPROPSETID_BdaFrequencyFilter, kFrequencyFilterItems},
    {KSPROPSETID_BdaSignalStats, kSignalStatsItems},
};

constexpr ks::PropertySet kDemodulatorPropertySets[] = {
    {KSPROPSETID_BdaDigitalDemodulator, kDigitalDemodulatorItems},
    {KSPROPSETID_BdaSignalStats, kSignalStatsItems},
};

}  // namespace

// Both dispatches share CloseFilter; they differ only in which receiver the created state drives.
const ks::FilterDispatch kPrimaryTunerFilterDispatch{.create = CreatePrimary, .close = CloseFilter};
const ks::FilterDispatch kSecondReceiverFilterDispatch{.create = CreateSecondReceiver,
                                                       .close = CloseFilter};

// The change-sync methods sit on the filter itself, the properties on its two nodes.
const ks::AutomationTable kTunerFilterAutomation{.method_sets = kTunerFilterMethodSets};
const ks::AutomationTable kRfTunerNodeAutomation{.property_sets = kRfTunerPropertySets};
const ks::AutomationTable kDemodulatorNodeAutomation{.property_sets = kDemodulatorPropertySets};

}  // namespace tvb
