// The driver's side of the digital TV filters' own hooks: the device's working state and the
// demodulator's GPIO pin from the board profile.
#pragma once

#include <cstdint>

#include "bda/digital_tv_hooks.h"

namespace tvb {

struct DeviceContext;

class DeviceDigitalHooks final : public DigitalTvHooks {
 public:
  explicit DeviceDigitalHooks(DeviceContext& context) : context_(context) {}
  DeviceDigitalHooks(const DeviceDigitalHooks&) = delete;
  DeviceDigitalHooks& operator=(const DeviceDigitalHooks&) = delete;

  bool Working() const override;
  std::uint32_t DemodGpioPin() const override;

 private:
  DeviceContext& context_;
};

}  // namespace tvb
