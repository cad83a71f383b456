// The digital TV tuner filters' descriptors and factories.
#include "bda/tuner_filter.h"

#include <array>
#include <vector>

#include "bda/digital_filter_handlers.h"
#include "bda/transport_ranges.h"
#include "platform/bda/bda_guids.h"
#include "platform/bda/broadcast_library.h"
#include "platform/bda/filter_template.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

using namespace bda;

// The same flags as the receiver's transport input; neither tuner pin carries frames, since the
// filter only takes tuning requests.
constexpr std::uint32_t kTunerPinFlags = ks::KSPIN_FLAG_FIXED_FORMAT |
                                         ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
                                         ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING;

constexpr ks::DataRange kAntennaRanges[] = {kAntennaRange};
constexpr ks::DataRange kTransportRanges[] = {kTransportRange};
// Each factory's copy carries its pair's Id.
constexpr ks::Medium kTsLinkMediums[] = {{kTsLinkMediumSet, 0, 0}};

// Pin 0, the antenna input, has one necessary instance, while pin 1, the transport output, is
// optional and is the only pin with a medium.
constexpr ks::PinDescriptor kTunerPins[] = {
    {.data_ranges = kAntennaRanges,
     .data_flow = ks::DataFlow::kIn,
     .communication = ks::Communication::kBoth,
     .flags = kTunerPinFlags,
     .instances_possible = 1,
     .instances_necessary = 1,
     .intersect = IntersectAntenna},
    {.mediums = kTsLinkMediums,
     .data_ranges = kTransportRanges,
     .data_flow = ks::DataFlow::kOut,
     .communication = ks::Communication::kBoth,
     .category = PINNAME_BDA_TRANSPORT,
     .name = PINNAME_BDA_TRANSPORT,
     .flags = kTunerPinFlags,
     .instances_possible = 1,
     .instances_necessary = 0,
     .intersect = IntersectTransport},
};

constexpr ks::Guid kTunerCategories[] = {ks::KSCATEGORY_BDA_NETWORK_TUNER};

// Node 0 is always the RF tuner and node 1 the demodulator, which kTunerConnections relies on; the
// three node sets differ only in the demodulator type.
constexpr ks::NodeDescriptor kNodes8Vsb[] = {
    {&kRfTunerNodeAutomation, KSNODE_BDA_RF_TUNER, {}},
    {&kDemodulatorNodeAutomation, KSNODE_BDA_8VSB_DEMODULATOR, {}}};
constexpr ks::NodeDescriptor kNodesQam[] = {
    {&kRfTunerNodeAutomation, KSNODE_BDA_RF_TUNER, {}},
    {&kDemodulatorNodeAutomation, KSNODE_BDA_QAM_DEMODULATOR, {}}};
constexpr ks::NodeDescriptor kNodesCofdm[] = {
    {&kRfTunerNodeAutomation, KSNODE_BDA_RF_TUNER, {}},
    {&kDemodulatorNodeAutomation, KSNODE_BDA_COFDM_DEMODULATOR, {}}};

// Antenna input to the RF tuner, the tuner to the demodulator, the demodulator to the
// transport output.
constexpr ks::TopologyConnection kTunerConnections[] = {
    {ks::KSFILTER_NODE, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, ks::KSFILTER_NODE, 1}};

// One pairing, antenna to transport, split at the connection between the two nodes.
constexpr std::uint32_t kJoints[] = {1};
// Joint 1 indexes kTunerConnections[1], the RF tuner to demodulator connection; pins 0 and 1 are
// kTunerPins' antenna input and transport output.
constexpr PinPairing kPinPairings[] = {{.input_pin = 0, .output_pin = 1, .joints = kJoints}};

// The four descriptors share pins, categories, connections and filter automation, and differ in
// dispatch, reference GUID and nodes.
constexpr ks::FilterDescriptor TunerDescriptor(const ks::FilterDispatch* dispatch,
                                               const ks::Guid& reference,
                                               std::span<const ks::NodeDescriptor> nodes) {
  return {.dispatch = dispatch,
          .automation = &kTunerFilterAutomation,
          .reference_guid = reference,
          .pins = kTunerPins,
          .categories = kTunerCategories,
          .nodes = nodes,
          .connections = kTunerConnections};
}

// For example, front-end type 5 gives COFDM for kFirst and QAM for kSecond, type 2 gives COFDM for
// both, and kSecondReceiver ignores the type.
const ks::FilterDescriptor& DescriptorFor(const BoardFacts& board, TunerFilter which) {
  const std::uint32_t type = board.DigitalFrontEndType;
  switch (which) {
    case TunerFilter::kFirst:
      return type == 1 || type == 4 || type == 6 ? TunerDescriptor8Vsb : TunerDescriptorCofdm;
    case TunerFilter::kSecond:
      return type == 1 || type == 4 || type == 5 || type == 6 ? TunerDescriptorQam
                                                              : TunerDescriptorCofdm;
    case TunerFilter::kSecondReceiver:
      break;
  }
  // Reached for kSecondReceiver and for any value outside the three enumerators.
  return TunerDescriptorSecondReceiver;
}

// An edit of the device bag that fails only for want of memory.
NTSTATUS NoMemoryOnFailure(NTSTATUS status) {
  return status == STATUS_INSUFFICIENT_RESOURCES ? STATUS_NO_MEMORY : status;
}

// The factory's own descriptor, pins and mediums (with `medium_id`) in the device's bag; each
// copy joins `copies`.
NTSTATUS CopyDescriptor(ks::ObjectBag& bag, const ks::FilterDescriptor& original,
                        std::uint32_t medium_id, ks::FilterDescriptor** copy,
                        std::vector<void*>& copies) {
  // Each step works on what the step before copied: the pin array is edited through the copy's
  // pins field, and each medium array through that copied pin's field.
  const ks::FilterDescriptor* descriptor = &original;
  NTSTATUS status = NoMemoryOnFailure(bag.Edit(descriptor, copy));
  if (!NT_SUCCESS(status)) return status;
  // Each copy is recorded as soon as it exists; when a later step fails, the copies made so far
  // stay in the device's bag.
  copies.push_back(*copy);
  std::span<ks::PinDescriptor> pins;
  status = NoMemoryOnFailure(bag.EditArray((*copy)->pins, &pins));
  if (!NT_SUCCESS(status)) return status;
  copies.push_back(pins.data());
  for (ks::PinDescriptor& pin : pins) {
    // Only the transport output has mediums, so the antenna input keeps the shared, empty table.
    if (pin.mediums.empty()) continue;
    std::span<ks::Medium> mediums;
    status = NoMemoryOnFailure(bag.EditArray(pin.mediums, &mediums));
    if (!NT_SUCCESS(status)) return status;
    copies.push_back(mediums.data());
    for (ks::Medium& medium : mediums) medium.id = medium_id;
  }
  return STATUS_SUCCESS;
}

// Once the factory exists its copies go with it, so that a device that stops and starts again
// does not keep the copies of every start. A copy the factory's bag cannot take stays in the
// device's.
void HandToFactory(ks::ObjectBag& device_bag, ks::FilterFactory& factory,
                   const std::vector<void*>& copies) {
  // Each copy leaves the device's bag before joining the factory's, and goes back to the device's
  // only if that add fails, so it is never in both bags.
  for (void* copy : copies) {
    device_bag.Remove(copy, false);
    if (!NT_SUCCESS(factory.bag().Add(copy))) device_bag.Add(copy);
  }
}

}  // namespace

const ks::FilterDescriptor TunerDescriptor8Vsb =
    TunerDescriptor(&kPrimaryTunerFilterDispatch, kTuner8VsbReferenceGuid, kNodes8Vsb);
const ks::FilterDescriptor TunerDescriptorQam =
    TunerDescriptor(&kPrimaryTunerFilterDispatch, kTunerQamReferenceGuid, kNodesQam);
const ks::FilterDescriptor TunerDescriptorCofdm =
    TunerDescriptor(&kPrimaryTunerFilterDispatch, kTunerCofdmReferenceGuid, kNodesCofdm);
const ks::FilterDescriptor TunerDescriptorSecondReceiver =
    TunerDescriptor(&kSecondReceiverFilterDispatch, kTunerSecondReceiverReferenceGuid, kNodesCofdm);

// The steps run in order: descriptor copies, a template copy pointing at the descriptor copy, the
// factory, the handover of the copies, the context, the cache update, then medium registration;
// each failure returns at once.
NTSTATUS CreateTunerFilterFactory(ks::Device& device, DigitalTv& digital, TunerFilter which,
                                  std::uint32_t medium_id, ks::FilterFactory** made) {
  ks::ObjectBag& bag = device.bag();
  std::vector<void*> copies;
  ks::FilterDescriptor* descriptor = nullptr;
  NTSTATUS status =
      CopyDescriptor(bag, DescriptorFor(digital.Board, which), medium_id, &descriptor, copies);
  if (!NT_SUCCESS(status)) return status;
  // The template on the stack is only the source of the bag copy; the factory is created with the
  // copy, whose descriptor is set to the copied descriptor before use.
  const FilterTemplate original{.pin_pairings = kPinPairings};
  const FilterTemplate* filter_template = &original;
  FilterTemplate* template_copy = nullptr;
  status = NoMemoryOnFailure(bag.Edit(filter_template, &template_copy));
  if (!NT_SUCCESS(status)) return status;
  copies.push_back(template_copy);
  template_copy->descriptor = descriptor;

  ks::FilterFactory* factory = nullptr;
  // If this fails no factory exists, so the copies stay in the device's bag.
  status = CreateFilterFactoryEx(device, *descriptor, *template_copy, &factory);
  if (!NT_SUCCESS(status)) return status;
  HandToFactory(bag, *factory, copies);
  factory->set_context(&digital);
  // `made` is set before the cache update and registration, so the caller gets the factory even
  // when one of those fails.
  if (made != nullptr) *made = factory;
  status = FilterFactoryUpdateCacheData(*factory, descriptor);
  if (!NT_SUCCESS(status)) return status;

  // Graph builders join the tuner to its receiver by the transport output's medium.
  constexpr std::array<bool, 2> kPinIsOutput = {false, true};
  // Pin 0 has no medium; pin 1 registers kTsLinkMediumSet with medium_id, matching the receiver
  // instance whose input medium ReceiverFilterCreate gave the same Id.
  const std::array<ks::Medium, 2> mediums = {ks::Medium{},
                                             ks::Medium{kTsLinkMediumSet, medium_id, 0}};
  return device.RegisterFilterWithNoKsPins(ks::KSCATEGORY_BDA_NETWORK_TUNER, kPinIsOutput, mediums,
                                           {});
}

}  // namespace tvb
