// The URB-copying tap in front of a lower device.
#include "tests/usb/tap_device.h"

namespace tvb::testing {

// Copies the URB under the lock before passing the IRP down, so the copy holds the fields as they
// went out. IRPs without a URB pass straight through.
NTSTATUS TapDevice::CallDriver(usbstack::Irp& irp) {
  if (irp.urb() != nullptr) {
    std::lock_guard guard(mutex_);
    urbs_.push_back(*irp.urb());
  }
  return inner_.CallDriver(irp);
}

// Filters the copies kept so far down to the vendor-device function, in arrival order.
std::vector<usbstack::Urb> TapDevice::VendorRequests() const {
  std::lock_guard guard(mutex_);
  std::vector<usbstack::Urb> vendor;
  for (const usbstack::Urb& urb : urbs_) {
    if (urb.header.function == usbstack::UrbFunction::kVendorDevice) vendor.push_back(urb);
  }
  return vendor;
}

void TapDevice::Clear() {
  std::lock_guard guard(mutex_);
  urbs_.clear();
}

}  // namespace tvb::testing
