// The digital TV receiver filters.
#include "bda/receiver_filter.h"

#include "bda/transport_ranges.h"
#include "bda/ts_pin.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

using bda::PINNAME_BDA_TRANSPORT;

// The same flags as the tuner filter's pins: this input joins the receiver to a tuner filter's
// transport output by medium rather than passing frames.
constexpr std::uint32_t kTransportInputFlags = ks::KSPIN_FLAG_FIXED_FORMAT |
                                               ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
                                               ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING;
constexpr std::uint32_t kCaptureOutputFlags =
    ks::KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY | ks::KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING;

constexpr ks::DataRange kTransportRanges[] = {kTransportRange};
constexpr ks::DataRange kCaptureRanges[] = {kCaptureRange};
// Its Id stays 0 in this shared table; ReceiverFilterCreate writes the pair's Id into the filter
// instance's own medium array, and a receiver without a pair keeps 0.
constexpr ks::Medium kTsLinkMediums[] = {{kTsLinkMediumSet, 0, 0}};

constexpr ks::PinDescriptor kTransportInput{.mediums = kTsLinkMediums,
                                            .data_ranges = kTransportRanges,
                                            .data_flow = ks::DataFlow::kIn,
                                            .communication = ks::Communication::kBoth,
                                            .category = PINNAME_BDA_TRANSPORT,
                                            .name = PINNAME_BDA_TRANSPORT,
                                            .flags = kTransportInputFlags,
                                            .instances_possible = 1,
                                            .instances_necessary = 0,
                                            .intersect = IntersectTransport};

// The receivers' capture pins differ only in the dispatch, so the pin's Create decides whether the
// stream comes from TS1 or TS2 (kTsPinFirstDispatch or kTsPinSecondDispatch).
constexpr ks::PinDescriptor CaptureOutput(const ks::PinDispatch* dispatch) {
  return {.data_ranges = kCaptureRanges,
          .data_flow = ks::DataFlow::kOut,
          .communication = ks::Communication::kBoth,
          .category = PINNAME_BDA_TRANSPORT,
          .name = PINNAME_BDA_TRANSPORT,
          .flags = kCaptureOutputFlags,
          .instances_possible = 1,
          .instances_necessary = 0,
          .dispatch = dispatch,
          .allocator_framing = &kCapturePinFraming,
          .intersect = IntersectCapture};
}

// Receivers 1 and 2 share their pins.
constexpr ks::PinDescriptor kPrimaryReceiverPins[] = {kTransportInput,
                                                      CaptureOutput(&kTsPinFirstDispatch)};
constexpr ks::PinDescriptor kSecondReceiverPins[] = {kTransportInput,
                                                     CaptureOutput(&kTsPinSecondDispatch)};

constexpr ks::Guid kReceiverCategories[] = {ks::KSCATEGORY_BDA_RECEIVER_COMPONENT};
// Filter pin 0, the transport input, goes straight to filter pin 1, the capture output, with no
// node between them.
constexpr ks::TopologyConnection kReceiverConnections[] = {
    {ks::KSFILTER_NODE, 0, ks::KSFILTER_NODE, 1}};
constexpr ks::FilterDispatch kReceiverDispatch{.create = ReceiverFilterCreate};

// All three receivers share the dispatch, categories and connection; only the reference GUID and
// the pin table set them apart.
constexpr ks::FilterDescriptor ReceiverDescriptor(const ks::Guid& reference,
                                                  std::span<const ks::PinDescriptor> pins) {
  return {.dispatch = &kReceiverDispatch,
          .reference_guid = reference,
          .pins = pins,
          .categories = kReceiverCategories,
          .connections = kReceiverConnections};
}

// The medium Id of the tuner filter this receiver pairs with; 0 when there is none.
std::uint32_t PairMediumId(const BoardFacts& board, const ks::Guid& reference) {
  const std::uint32_t n = board.DeviceInstanceNumber;
  // Dual-demodulator mode 2 pairs only receiver 3, with the instance number; receivers 1 and 2 get
  // 0, so their inputs keep the medium Id 0.
  if (board.DualDemodMode == 2) return reference == kReceiver3ReferenceGuid ? n : 0;
  switch (board.DigitalFrontEndType) {
    case 1:
    case 4:
    case 5:
    case 6:
      // Two pairs per board: with instance number 3, receiver 1 gets 2*3-1 = 5 and the others 6,
      // so boards 1, 2 and 3 use Ids 1 to 6 without overlap.
      return reference == kReceiver1ReferenceGuid ? 2 * n - 1 : 2 * n;
    case 2:
    case 3:
      // One pair per board: receiver 1 takes the instance number, the others 0.
      return reference == kReceiver1ReferenceGuid ? n : 0;
    default:
      return 0;
  }
}

}  // namespace

const ks::FilterDescriptor ReceiverDescriptor1 =
    ReceiverDescriptor(kReceiver1ReferenceGuid, kPrimaryReceiverPins);
const ks::FilterDescriptor ReceiverDescriptor2 =
    ReceiverDescriptor(kReceiver2ReferenceGuid, kPrimaryReceiverPins);
const ks::FilterDescriptor ReceiverDescriptor3 =
    ReceiverDescriptor(kReceiver3ReferenceGuid, kSecondReceiverPins);

// Pin 0 is the transport input, first in both pin tables, with exactly one medium, so only
// mediums[0] needs the Id; each edit goes through the one before it: the descriptor, then its pin
// array, then that pin's medium array.
NTSTATUS ReceiverFilterCreate(ks::Filter& filter) {
  const StreamControl* streams = StreamControl::Of(filter);
  if (streams == nullptr) return STATUS_SUCCESS;
  const std::uint32_t medium_id =
      PairMediumId(streams->board(), filter.descriptor().reference_guid);
  // 0 means no tuner filter to pair with, so the medium keeps the 0 of kTsLinkMediums.
  if (medium_id == 0) return STATUS_SUCCESS;
  ks::FilterDescriptor* descriptor = nullptr;
  if (!NT_SUCCESS(filter.EditDescriptor(&descriptor))) return STATUS_SUCCESS;
  std::span<ks::PinDescriptor> pins;
  if (!NT_SUCCESS(filter.bag().EditArray(descriptor->pins, &pins))) return STATUS_SUCCESS;
  std::span<ks::Medium> mediums;
  if (!NT_SUCCESS(filter.bag().EditArray(pins[0].mediums, &mediums))) return STATUS_SUCCESS;
  mediums[0].id = medium_id;
  return STATUS_SUCCESS;
}

}  // namespace tvb
