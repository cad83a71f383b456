// The digital TV filters' hooks on the device.
#include "driver/device_digital_hooks.h"

#include "driver/device_context.h"
#include "profile/board_profile.h"
#include "profile/profile_values.h"

namespace tvb {

bool DeviceDigitalHooks::Working() const {
  return !context_.DeviceStopping && context_.PowerState == ks::DevicePowerState::kD0;
}

std::uint32_t DeviceDigitalHooks::DemodGpioPin() const {
  return BoardProfile(context_.KsDevice->driver_key()).Read(Profile("BDA_Demod_GPIO_PIN"));
}

}  // namespace tvb
