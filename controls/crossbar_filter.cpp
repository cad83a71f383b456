// The crossbar filter's descriptor.
#include "controls/crossbar_filter.h"

#include "controls/crossbar_properties.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

// A placeholder pin: the crossbar's real pins are published by its registration, by medium.
constexpr ks::PinDescriptor kCrossbarPins[] = {{
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kNone,
    .flags = ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
             ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING,
    .instances_possible = 1,
    .instances_necessary = 0,
}};

constexpr ks::Guid kCrossbarCategories[] = {ks::KSCATEGORY_CROSSBAR};

}  // namespace

const ks::FilterDescriptor kCrossbarFilterDescriptor{
    .dispatch = nullptr,
    .automation = &kCrossbarAutomationTable,
    .reference_guid = kCrossbarReferenceGuid,
    .pins = kCrossbarPins,
    .categories = kCrossbarCategories,
};

NTSTATUS CreateCrossbarFilterFactory(ks::Device& device, Pool::Ptr<Crossbar>& crossbar) {
  ks::FilterFactory* factory = nullptr;
  const NTSTATUS status = device.CreateFilterFactory(kCrossbarFilterDescriptor, {},
                                                     ks::KSCREATE_ITEM_FREEONSTOP, &factory);
  if (!NT_SUCCESS(status)) return status;
  factory->set_context(&crossbar);
  return STATUS_SUCCESS;
}

}  // namespace tvb
