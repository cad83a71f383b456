// The crossbar filter's descriptor.
#include "controls/crossbar_filter.h"

#include "controls/crossbar_properties.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/device_filter_factory.h"

namespace tvb {

namespace {

// The filter's single pin, of the medium-published kind.
constexpr ks::PinDescriptor kCrossbarPins[] = {kMediumPublishedPin};

constexpr ks::Guid kCrossbarCategories[] = {ks::KSCATEGORY_CROSSBAR};

}  // namespace

// No dispatch routines; the filter's behaviour comes from the automation table's property handlers
// alone.
const ks::FilterDescriptor kCrossbarFilterDescriptor{
    .dispatch = nullptr,
    .automation = &kCrossbarAutomationTable,
    .reference_guid = kCrossbarReferenceGuid,
    .pins = kCrossbarPins,
    .categories = kCrossbarCategories,
};

// The factory is given the slot's address rather than the crossbar, so filters find whatever the
// slot holds when a request arrives, and nothing while it is empty.
NTSTATUS CreateCrossbarFilterFactory(ks::Device& device, Pool::Ptr<Crossbar>& crossbar) {
  return CreateDeviceFilterFactory(device, kCrossbarFilterDescriptor, &crossbar);
}

}  // namespace tvb
