// The TV audio filter's descriptor.
#include "controls/tv_audio_filter.h"

#include "controls/tv_audio_properties.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/device_filter_factory.h"

namespace tvb {

namespace {

// Sound in from the tuner, out to the crossbar; the pins are published by medium at the
// device start, these only make the filter's shape.
constexpr std::uint32_t kTvAudioPinFlags = ks::KSPIN_FLAG_FIXED_FORMAT |
                                           ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
                                           ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING;
constexpr ks::PinDescriptor kTvAudioPins[] = {
    {.data_flow = ks::DataFlow::kIn,
     .communication = ks::Communication::kBoth,
     .flags = kTvAudioPinFlags,
     .instances_possible = 1,
     .instances_necessary = 1},
    {.data_flow = ks::DataFlow::kOut,
     .communication = ks::Communication::kBoth,
     .flags = kTvAudioPinFlags,
     .instances_possible = 1,
     .instances_necessary = 1},
};

constexpr ks::Guid kTvAudioCategories[] = {ks::KSCATEGORY_TVAUDIO};

}  // namespace

const ks::FilterDescriptor kTvAudioFilterDescriptor{
    .dispatch = nullptr,
    .automation = &kTvAudioAutomationTable,
    .reference_guid = kTvAudioReferenceGuid,
    .pins = kTvAudioPins,
    .categories = kTvAudioCategories,
};

NTSTATUS CreateTvAudioFilterFactory(ks::Device& device, StreamControl& streams) {
  return CreateDeviceFilterFactory(device, kTvAudioFilterDescriptor, &streams);
}

}  // namespace tvb
