// The MPEG encoder filter's pins.
#include "encoder/encoder_filter.h"

#include "bda/transport_ranges.h"
#include "bda/ts_pin.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_pin.h"
#include "streaming/capture_pin_descriptors.h"
#include "streaming/device_filter_factory.h"

namespace tvb {

namespace {

// The output's only data range is the capture range.
constexpr ks::DataRange kOutputRanges[] = {kCaptureRange};
// The medium's Id is 0 in this table; Create gives each filter instance its own Id.
constexpr ks::Medium kLinkMediums[] = {{kEncoderLinkMediumSet, 0, 0}};

// The coded stream, in frames of 320 transport packets from the transport stream 1 engine.
constexpr ks::PinDescriptor kOutput{
    .data_ranges = kOutputRanges,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .category = PINNAME_VIDEO_CAPTURE,
    .name = kEncoderOutputPinName,
    .flags = ks::KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY | ks::KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING,
    .instances_possible = 1,
    .instances_necessary = 0,
    .dispatch = &kTsPinFirstDispatch,
    .allocator_framing = &kCapturePinFraming,
    .intersect = IntersectCapture};

// The link from the capture filter carries no data of its own: the encoder takes its
// picture and sound from the bridge's pins.
constexpr ks::PinDescriptor kInput{.mediums = kLinkMediums,
                                   .data_flow = ks::DataFlow::kIn,
                                   .communication = ks::Communication::kBoth,
                                   .category = kEncoderInputPin,
                                   .name = kEncoderInputPin,
                                   .flags = ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
                                            ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING,
                                   .instances_possible = 1,
                                   .instances_necessary = 0};

// The order must match kOutputPin (0) and kInputPin (1), because Create and the connection table
// index the pins by those values.
constexpr ks::PinDescriptor kPins[] = {kOutput, kInput};
constexpr ks::Guid kCategories[] = {ks::KSCATEGORY_ENCODER, ks::KSCATEGORY_MULTIPLEXER};
// A single connection runs from the input pin straight to the output pin, with no node between
// them.
constexpr ks::TopologyConnection kConnections[] = {
    {ks::KSFILTER_NODE, EncoderFilter::kInputPin, ks::KSFILTER_NODE, EncoderFilter::kOutputPin}};
constexpr ks::FilterDispatch kDispatch{.create = EncoderFilter::Create};

}  // namespace

// The descriptor points into the static tables above. `streams` goes to the factory as its
// context, which Create later looks up for each instance.
NTSTATUS EncoderFilter::CreateFactory(ks::Device& device, StreamControl& streams,
                                      const ks::AutomationTable* automation,
                                      ks::FilterDescriptor& descriptor) {
  descriptor = ks::FilterDescriptor{.dispatch = &kDispatch,
                                    .automation = automation,
                                    .reference_guid = kEncoderFilterReferenceGuid,
                                    .pins = kPins,
                                    .categories = kCategories,
                                    .connections = kConnections};
  return CreateDeviceFilterFactory(device, descriptor, &streams);
}

// The descriptor and its tables are constant and shared. Each edit gives this filter a writable
// copy, level by level, from the descriptor to the pins to the mediums, before the Id is written.
// Any failed edit returns its status, and the filter is not created.
NTSTATUS EncoderFilter::Create(ks::Filter& filter) {
  const StreamControl* streams = StreamControl::Of(filter);
  // Without the stream control, the board's instance number cannot be read, so creation fails.
  if (streams == nullptr) return STATUS_UNSUCCESSFUL;
  ks::FilterDescriptor* descriptor = nullptr;
  NTSTATUS status = filter.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  std::span<ks::PinDescriptor> pins;
  status = filter.bag().EditArray(descriptor->pins, &pins);
  if (!NT_SUCCESS(status)) return status;
  std::span<ks::Medium> mediums;
  status = filter.bag().EditArray(pins[kInputPin].mediums, &mediums);
  if (!NT_SUCCESS(status)) return status;
  // With several boards, each encoder input then carries its own board's number, so it matches
  // only the encoder link that has the same medium Id.
  mediums[0].id = streams->board().DeviceInstanceNumber;
  return STATUS_SUCCESS;
}

}  // namespace tvb
