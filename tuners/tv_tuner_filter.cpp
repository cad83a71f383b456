// The TV tuner filter's descriptor.
#include "tuners/tv_tuner_filter.h"

#include "platform/ks/well_known_guids.h"
#include "streaming/device_filter_factory.h"
#include "tuners/tv_tuner_properties.h"

namespace tvb {

namespace {

// One pin, published for its medium only; the descriptor gives no dispatch table.
constexpr ks::PinDescriptor kTvTunerPins[] = {kMediumPublishedPin};

constexpr ks::Guid kTvTunerCategories[] = {ks::KSCATEGORY_TVTUNER};

}  // namespace

const ks::FilterDescriptor kTvTunerFilterDescriptor{
    .dispatch = nullptr,
    .automation = &kTvTunerAutomationTable,
    .reference_guid = kTvTunerReferenceGuid,
    .pins = kTvTunerPins,
    .categories = kTvTunerCategories,
};

NTSTATUS CreateTvTunerFilterFactory(ks::Device& device, Pool::Ptr<AnalogTuningControl>& control) {
  // Passes the address of the control slot as the factory context; ControlOf reads it back on each
  // property request, so the slot must outlive the factory.
  return CreateDeviceFilterFactory(device, kTvTunerFilterDescriptor, &control);
}

}  // namespace tvb
