// The static audio capture filter's descriptor.
#include "streaming/audio_capture_filter.h"

#include "platform/ks/well_known_guids.h"
#include "streaming/capture_pin_descriptors.h"

namespace tvb {

namespace {

// The analog input has no standard transport and no communication, so it appears only as the
// source end of the topology.
const ks::PinDescriptor kAnalogInput = {
    .data_flow = ks::DataFlow::kIn,
    .communication = ks::Communication::kNone,
    .category = kAnalogAudioInPinCategory,
    .flags = ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT,
};

// The capture filter's audio pin, with the format fixed once connected.
constexpr ks::PinDescriptor FixedFormat(ks::PinDescriptor pin) {
  // The flag is added to a copy, so the shared capture pin descriptor stays unchanged.
  pin.flags |= ks::KSPIN_FLAG_FIXED_FORMAT;
  return pin;
}

// The order sets the pin ids: 0 is the analog input and 1 is the capture pin, which kConnections
// refers to.
const ks::PinDescriptor kPins[] = {kAnalogInput, FixedFormat(CapturePinDescriptors::kAudioCapture)};

// Node 0 in kConnections is this converter.
const ks::NodeDescriptor kNodes[] = {{.type = KSNODETYPE_ADC}};

// Input pin 0 -> converter -> output pin 1.
constexpr ks::TopologyConnection kConnections[] = {
    {.from_node = ks::KSFILTER_NODE, .from_node_pin = 0, .to_node = 0, .to_node_pin = 1},
    {.from_node = 0, .from_node_pin = 0, .to_node = ks::KSFILTER_NODE, .to_node_pin = 1},
};

// These are the categories the filter is listed under.
const ks::Guid kCategories[] = {ks::KSCATEGORY_CAPTURE, ks::CLSID_AudioInputDeviceCategory};

}  // namespace

const ks::FilterDescriptor AudioCaptureFilter::kDescriptor = {
    .reference_guid = kAudioCaptureFilterReference,
    .pins = kPins,
    .categories = kCategories,
    .nodes = kNodes,
    .connections = kConnections,
};

}  // namespace tvb
