// The TV tuner filter's descriptor.
#include "tuners/tv_tuner_filter.h"

#include "platform/ks/filter_factory.h"
#include "platform/ks/well_known_guids.h"
#include "tuners/tv_tuner_properties.h"

namespace tvb {

namespace {

// A placeholder pin: the tuner's real pins are published by the tuning control's
// registration, by medium.
constexpr ks::PinDescriptor kTvTunerPins[] = {{
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kNone,
    .flags = ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
             ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING,
    .instances_possible = 1,
    .instances_necessary = 0,
}};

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
  ks::FilterFactory* factory = nullptr;
  const NTSTATUS status = device.CreateFilterFactory(kTvTunerFilterDescriptor, {},
                                                     ks::KSCREATE_ITEM_FREEONSTOP, &factory);
  if (!NT_SUCCESS(status)) return status;
  factory->set_context(&control);
  return STATUS_SUCCESS;
}

}  // namespace tvb
