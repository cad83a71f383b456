// A lower device in front of another that keeps a copy of every URB on its way down, for the
// fields a decoded trace does not print (the raw wValue of a vendor request, for one).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/usbstack/lower_device.h"
#include "platform/usbstack/urb.h"

namespace tvb::testing {

class TapDevice : public usbstack::LowerDevice {
 public:
  explicit TapDevice(usbstack::LowerDevice& inner) : inner_(inner) {}

  std::uint8_t StackSize() const override { return inner_.StackSize(); }
  NTSTATUS CallDriver(usbstack::Irp& irp) override;

  // The vendor requests seen, as they went down.
  std::vector<usbstack::Urb> VendorRequests() const;
  void Clear();

 private:
  usbstack::LowerDevice& inner_;
  mutable std::mutex mutex_;
  std::vector<usbstack::Urb> urbs_;
};

}  // namespace tvb::testing
