// The dummy minidriver's tables and callbacks.
#include "tests/ks/dummy_driver.h"

#include <array>
#include <mutex>
#include <span>
#include <utility>

#include "platform/kernel/pool.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::ks::dummy {

namespace {

// Callbacks and tests can record from different threads, so every touch of the event list happens
// under this lock.
std::mutex& EventsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Set in Add; after Remove it is null.
DeviceContext* ContextOf(Device& device) {
  return static_cast<DeviceContext*>(device.context());
}

FilterContext* ContextOf(const AutomationRequest& request) {
  return static_cast<FilterContext*>(request.filter().context());
}

// --- Device callbacks ---

NTSTATUS Add(Device& device) {
  // Recording comes before the configured failure, so a test sees the attempt even when add fails.
  Record("add");
  if (!NT_SUCCESS(behaviour().add)) return behaviour().add;
  Pool::Ptr<DeviceContext> context = Pool::Make<DeviceContext>(kDriverPoolTag);
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  // Instance numbers start at 1 for the first device and climb by one with each add, until Reset.
  context->instance_number = ++behaviour().devices_added;
  device.RegisterDeviceInterface(kPrivateInterface, "", &context->private_link);
  // The device takes over the context here; Remove takes it back.
  device.set_context(context.release());
  return STATUS_SUCCESS;
}

// Writes the capability value into the private interface's key, as the real driver does for
// its tuner interfaces.
NTSTATUS WriteCapabilities(Device& device) {
  std::vector<std::string> links;
  NTSTATUS status = device.GetDeviceInterfaces(kPrivateInterface, true, &links);
  // When the lookup succeeds but finds no link, its success status is returned and nothing is
  // written.
  if (!NT_SUCCESS(status) || links.empty()) return status;
  RegistryKey key;
  status = device.OpenDeviceInterfaceRegistryKey(links.front(), &key);
  if (!NT_SUCCESS(status)) return status;
  RegistryKey capabilities;
  status = key.CreateSubkey("Capabilities", &capabilities);
  if (!NT_SUCCESS(status)) return status;
  return capabilities.SetString(kCapabilitiesValue, "serial0001");
}

NTSTATUS Start(Device& device) {
  Record("start");
  DeviceContext* context = ContextOf(device);
  FilterFactory* tuner = nullptr;
  // A free-on-stop factory; it is made here rather than listed among the static filters.
  NTSTATUS status = device.CreateFilterFactory(kTunerFilter, "", KSCREATE_ITEM_FREEONSTOP, &tuner);
  if (!NT_SUCCESS(status)) return status;
  status = tuner->UpdateCacheData();
  if (!NT_SUCCESS(status)) return status;

  // Both the tuner medium and the tuner audio medium take the device's instance number, which is
  // how the filters of one board pair up.
  const std::uint32_t n = context->instance_number;
  const std::array<bool, 2> outputs = {true, true};
  const std::array<Medium, 2> mediums = {Medium{kTunerMediumSet, n, 0},
                                         Medium{kTunerAudioMediumSet, n, 0}};
  status = device.RegisterFilterWithNoKsPins(KSCATEGORY_TVTUNER, outputs, mediums, {});
  if (!NT_SUCCESS(status)) return status;
  // No TV audio factory exists: the registration finds no interface and still succeeds.
  status = device.RegisterFilterWithNoKsPins(KSCATEGORY_TVAUDIO, outputs, mediums, {});
  if (!NT_SUCCESS(status)) return status;

  void* scratch = Pool::Allocate(16);
  if (scratch == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  status = device.bag().Add(scratch);
  // If the bag refuses the allocation, it is freed here; once added, the bag holds it.
  if (!NT_SUCCESS(status)) {
    Pool::Free(scratch);
    return status;
  }
  status = WriteCapabilities(device);
  if (!NT_SUCCESS(status)) return status;
  // The private interface is turned on only after its capability value exists.
  status = device.SetDeviceInterfaceState(context->private_link, true);
  if (!NT_SUCCESS(status)) return status;
  // The hook runs after every object above exists, and the configured status comes last, so a test
  // can fail a start that has fully built its state.
  if (behaviour().during_start) behaviour().during_start();
  return behaviour().start;
}

NTSTATUS PostStart(Device&) {
  Record("post_start");
  return behaviour().post_start;
}

NTSTATUS QueryStop(Device&) {
  Record("query_stop");
  return behaviour().query_stop;
}

void CancelStop(Device&) {
  Record("cancel_stop");
}
void Stop(Device&) {
  Record("stop");
}

NTSTATUS QueryRemove(Device&) {
  Record("query_remove");
  return behaviour().query_remove;
}

void CancelRemove(Device&) {
  Record("cancel_remove");
}

void Remove(Device& device) {
  Record("remove");
  // The context is taken back into a Pool::Ptr, which frees it at the end of scope; the interface
  // is turned off only when a context was there.
  Pool::Ptr<DeviceContext> context(ContextOf(device));
  device.set_context(nullptr);
  if (context) device.SetDeviceInterfaceState(context->private_link, false);
}

NTSTATUS QueryCapabilities(Device& device, DeviceCapabilities& capabilities) {
  Record("query_capabilities");
  // Without a context (add failed or remove already ran), the capabilities stay untouched.
  if (ContextOf(device) == nullptr) return STATUS_SUCCESS;
  capabilities.eject_supported = false;
  capabilities.removable = false;
  capabilities.surprise_removal_ok = true;
  return STATUS_SUCCESS;
}

void SurpriseRemoval(Device& device) {
  Record("surprise_removal");
  DeviceContext* context = ContextOf(device);
  context->surprise_removed = true;
  device.SetDeviceInterfaceState(context->private_link, false);
}

NTSTATUS QueryPower(Device&, const PowerQuery& query) {
  Record("query_power");
  // Only a device-power query for D1 is refused; every other query succeeds.
  if (query.type == PowerQuery::Type::kDevice && query.device_to == DevicePowerState::kD1) {
    return STATUS_NOT_SUPPORTED;
  }
  return STATUS_SUCCESS;
}

void SetPower(Device&, DevicePowerState to, DevicePowerState from) {
  // The states are recorded as their numeric enum values, as in "set_power 0 from 3".
  Record("set_power " + std::to_string(static_cast<int>(to)) + " from " +
         std::to_string(static_cast<int>(from)));
}

constexpr DeviceDispatch kDeviceDispatch = {
    .add = Add,
    .start = Start,
    .post_start = PostStart,
    .query_stop = QueryStop,
    .cancel_stop = CancelStop,
    .stop = Stop,
    .query_remove = QueryRemove,
    .cancel_remove = CancelRemove,
    .remove = Remove,
    .query_capabilities = QueryCapabilities,
    .surprise_removal = SurpriseRemoval,
    .query_power = QueryPower,
    .set_power = SetPower,
    .query_interface = nullptr,
};

// --- Filter callbacks ---

// Each new capture filter gives its input pin's medium the number of filters made so far, in
// its own copy of the descriptor; an edit that fails leaves the medium as it was.
void NumberInputMedium(Filter& filter, std::uint32_t number) {
  // Each edit gives the filter its own copy, so the shared static descriptor stays as it is; the
  // first failed edit leaves the medium id at 0.
  FilterDescriptor* descriptor = nullptr;
  if (!NT_SUCCESS(filter.EditDescriptor(&descriptor))) return;
  std::span<PinDescriptor> pins;
  if (!NT_SUCCESS(filter.bag().EditArray(descriptor->pins, &pins))) return;
  std::span<Medium> mediums;
  if (!NT_SUCCESS(filter.bag().EditArray(pins[0].mediums, &mediums))) return;
  // pins[0] is the input pin and mediums[0] its only medium, so the third filter created gets id
  // 3.
  mediums[0].id = number;
}

NTSTATUS FilterCreate(Filter& filter) {
  Record("filter_create");
  // A configured failure returns before any context is made or any number is used up.
  if (!NT_SUCCESS(behaviour().filter_create)) return behaviour().filter_create;
  Pool::Ptr<FilterContext> context = Pool::Make<FilterContext>(kDriverPoolTag);
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  filter.set_context(context.release());
  NumberInputMedium(filter, ++behaviour().filters_created);
  return STATUS_SUCCESS;
}

NTSTATUS FilterClose(Filter& filter) {
  Record("filter_close");
  // Taking the pointer into a Pool::Ptr frees the context when this call returns.
  Pool::Ptr<FilterContext> context(static_cast<FilterContext*>(filter.context()));
  filter.set_context(nullptr);
  return STATUS_SUCCESS;
}

constexpr FilterDispatch kCaptureDispatch = {.create = FilterCreate, .close = FilterClose};

// --- Property and method handlers ---

NTSTATUS GetValue(AutomationRequest& request) {
  // The hook runs before the value is read, so it can act while a GET is in progress.
  if (behaviour().during_get_value) behaviour().during_get_value();
  StoreLe32(request.data(), 0, ContextOf(request)->value);
  return STATUS_SUCCESS;
}

NTSTATUS SetValue(AutomationRequest& request) {
  ContextOf(request)->value = LoadLe32(request.data(), 0);
  return STATUS_SUCCESS;
}

NTSTATUS GetIndexed(AutomationRequest& request) {
  // min_property 28 guarantees these 4 bytes exist after the header.
  const std::uint32_t index = LoadLe32(request.request(), kRequestHeaderSize);
  StoreLe32(request.data(), 0, index);
  StoreLe32(request.data(), 4, index * 2);
  return STATUS_SUCCESS;
}

NTSTATUS GetLevel(AutomationRequest& request) {
  StoreLe32(request.data(), 0, ContextOf(request)->level);
  return STATUS_SUCCESS;
}

NTSTATUS SetLevel(AutomationRequest& request) {
  const std::uint32_t level = LoadLe32(request.data(), 0);
  // The value is checked before it is stored, so a refused level leaves the old one in place.
  if (level > 100) return STATUS_INVALID_PARAMETER;
  ContextOf(request)->level = level;
  return STATUS_SUCCESS;
}

// Node handlers check the node themselves: the framework routes by set and id.
NTSTATUS GetNodeValue(AutomationRequest& request) {
  // Only nodes 0 and 1 have a slot in node_values.
  if (request.node_id() >= 2) return STATUS_INVALID_DEVICE_REQUEST;
  StoreLe32(request.data(), 0, ContextOf(request)->node_values[request.node_id()]);
  return STATUS_SUCCESS;
}

NTSTATUS SetNodeValue(AutomationRequest& request) {
  if (request.node_id() >= 2) return STATUS_INVALID_DEVICE_REQUEST;
  ContextOf(request)->node_values[request.node_id()] = LoadLe32(request.data(), 0);
  return STATUS_SUCCESS;
}

NTSTATUS ReadValue(AutomationRequest& request) {
  // The size is set before the empty check, so an empty buffer learns the 4 bytes it needs.
  request.set_bytes_returned(4);
  if (request.data().empty()) return STATUS_MORE_ENTRIES;
  StoreLe32(request.data(), 0, ContextOf(request)->value);
  return STATUS_SUCCESS;
}

NTSTATUS AddToValue(AutomationRequest& request) {
  // The sum is unsigned and wraps past 2^32 - 1.
  ContextOf(request)->value += LoadLe32(request.data(), 0);
  return STATUS_SUCCESS;
}

// Level: 0 to 100 in steps of 5 (KSPROPERTY_STEPPING_LONG), default 50.
constexpr std::array<std::uint8_t, 16> kLevelRange = {5, 0, 0, 0, 0,   0, 0, 0,
                                                      0, 0, 0, 0, 100, 0, 0, 0};
constexpr std::array<std::uint8_t, 4> kLevelDefault = {50, 0, 0, 0};
// One range list, 16 bytes per member, then one 4-byte value flagged as the default; together they
// add 32 + 20 bytes to the 40-byte description.
constexpr PropertyMemberList kLevelMembers[] = {
    {KSPROPERTY_MEMBER_RANGES, 16, 1, 0, kLevelRange},
    {KSPROPERTY_MEMBER_VALUES, 4, 1, KSPROPERTY_MEMBER_FLAG_DEFAULT, kLevelDefault},
};
constexpr PropertyValues kLevelValues = {Identifier{KSPROPTYPESETID_General, VT_I4, 0},
                                         kLevelMembers};

// min_property 24 is the bare header; kIndexed needs 4 more for its index, and kNoHandler has
// neither get nor set, so both kinds of request on it are not found.
constexpr PropertyItem kFilterProperties[] = {
    {.id = kValue, .get = GetValue, .min_property = 24, .min_data = 4, .set = SetValue},
    {.id = kIndexed, .get = GetIndexed, .min_property = 28, .min_data = 8},
    {.id = kLevel,
     .get = GetLevel,
     .min_property = 24,
     .min_data = 4,
     .set = SetLevel,
     .values = &kLevelValues},
    {.id = kNoHandler, .min_property = 24, .min_data = 4},
};
constexpr PropertySet kFilterPropertySets[] = {{kPropertySet, kFilterProperties}};

// The read item has no min_data, so an empty buffer reaches its handler; the add item's 4-byte
// minimum is checked by the framework.
constexpr MethodItem kFilterMethods[] = {
    {.id = kReadValue, .handler = ReadValue, .min_method = 24, .flags = KSMETHOD_TYPE_READ},
    {.id = kAddToValue,
     .handler = AddToValue,
     .min_method = 24,
     .min_data = 4,
     .flags = KSMETHOD_TYPE_WRITE},
};
constexpr MethodSet kFilterMethodSets[] = {{kMethodSet, kFilterMethods}};

constexpr AutomationTable kFilterAutomation = {kFilterPropertySets, kFilterMethodSets};

// The node item needs 8 bytes beyond the header.
constexpr PropertyItem kNodeProperties[] = {
    {.id = kNodeValue, .get = GetNodeValue, .min_property = 32, .min_data = 4, .set = SetNodeValue},
};
constexpr PropertySet kNodePropertySets[] = {{kNodePropertySet, kNodeProperties}};
// Both nodes share this table, which has no methods.
constexpr AutomationTable kNodeAutomation = {kNodePropertySets, {}};

// Data ranges: 64-byte KSDATARANGE blobs, FormatSize first, a marker in the SampleSize field.
constexpr std::array<std::uint8_t, 64> Range(std::uint8_t marker) {
  std::array<std::uint8_t, 64> range{};
  range[0] = 64;
  range[8] = marker;
  return range;
}
// Each range carries its own marker (1, 2, 3) so a test can tell them apart.
constexpr std::array<std::uint8_t, 64> kAnalogRange = Range(1);
constexpr std::array<std::uint8_t, 64> kCaptureRangeA = Range(2);
constexpr std::array<std::uint8_t, 64> kCaptureRangeB = Range(3);
constexpr DataRange kInputRanges[] = {kAnalogRange};
constexpr DataRange kOutputRanges[] = {kCaptureRangeA, kCaptureRangeB};
// The id 0 here is replaced in each filter's copy by NumberInputMedium.
constexpr Medium kInputMediums[] = {{kVideoMediumSet, 0, 0}};

// The input pin must stay first because NumberInputMedium edits pins[0].
constexpr PinDescriptor kCapturePins[] = {
    {.mediums = kInputMediums,
     .data_ranges = kInputRanges,
     .data_flow = DataFlow::kIn,
     .communication = Communication::kBoth,
     .flags = KSPIN_FLAG_USE_STANDARD_TRANSPORT,
     .instances_possible = 1,
     .instances_necessary = 1},
    {.data_ranges = kOutputRanges,
     .data_flow = DataFlow::kOut,
     .communication = Communication::kBoth,
     .flags = KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
     .instances_possible = 1},
};
constexpr Guid kCaptureCategories[] = {KSCATEGORY_CAPTURE, KSCATEGORY_VIDEO};
constexpr NodeDescriptor kCaptureNodes[] = {
    {&kNodeAutomation, kNodeType0, GUID_NULL},
    {&kNodeAutomation, kNodeType1, GUID_NULL},
};
// The input pin (filter pin 0) feeds node 0, node 0's pin 1 feeds node 1, and node 1's pin 1 feeds
// filter pin 1, the output.
constexpr TopologyConnection kCaptureConnections[] = {
    {KSFILTER_NODE, 0, 0, 0},
    {0, 1, 1, 0},
    {1, 1, KSFILTER_NODE, 1},
};

// One output pin with no standard transport; the tuner filter has no dispatch and no automation.
constexpr PinDescriptor kTunerPins[] = {
    {.data_flow = DataFlow::kOut,
     .flags = KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT,
     .instances_possible = 1},
};
constexpr Guid kTunerCategories[] = {KSCATEGORY_TVTUNER};

// Only the capture filter exists from device creation; the tuner's factory is made in Start.
constexpr const FilterDescriptor* kStaticFilters[] = {&kCaptureFilter};

}  // namespace

const FilterDescriptor kCaptureFilter = {
    .dispatch = &kCaptureDispatch,
    .automation = &kFilterAutomation,
    .reference_guid = kCaptureReference,
    .pins = kCapturePins,
    .categories = kCaptureCategories,
    .nodes = kCaptureNodes,
    .connections = kCaptureConnections,
};

const FilterDescriptor kTunerFilter = {
    .reference_guid = kTunerReference,
    .pins = kTunerPins,
    .categories = kTunerCategories,
};

const DeviceDescriptor kDeviceDescriptor = {.dispatch = &kDeviceDispatch,
                                            .filters = kStaticFilters};

Behaviour& behaviour() {
  static Behaviour state;
  return state;
}

void Reset() {
  // Restores the default behaviour and counters and drops any recorded events.
  behaviour() = Behaviour{};
  TakeEvents();
}

void Record(std::string event) {
  std::lock_guard guard(EventsLock());
  Events().push_back(std::move(event));
}

std::vector<std::string> TakeEvents() {
  std::lock_guard guard(EventsLock());
  // The list is swapped out under the lock, leaving it empty for the next test.
  return std::exchange(Events(), {});
}

}  // namespace tvb::ks::dummy
