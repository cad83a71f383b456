// Creating the device's filter factories.
#include "streaming/device_filter_factory.h"

namespace tvb {

// The factory is freed when the device stops, and its context is set before `made` receives it; on
// failure, `made` is left untouched.
NTSTATUS CreateDeviceFilterFactory(ks::Device& device, const ks::FilterDescriptor& descriptor,
                                   void* context, ks::FilterFactory** made) {
  ks::FilterFactory* factory = nullptr;
  const NTSTATUS status =
      device.CreateFilterFactory(descriptor, {}, ks::KSCREATE_ITEM_FREEONSTOP, &factory);
  if (!NT_SUCCESS(status)) return status;
  factory->set_context(context);
  if (made != nullptr) *made = factory;
  return STATUS_SUCCESS;
}

}  // namespace tvb
