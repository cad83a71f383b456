// The device's I2C fabric: the bridge's three hardware I2C ports on the USB I2C bus, the GPIO
// pins with the bus bit-banged on two of them, the I2C slots of the tuner and the
// demodulator, and the lock that serializes all traffic on every one of them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "bridge/gpio_i2c_bus.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_device.h"
#include "bridge/i2c_port.h"
#include "bridge/usb_i2c_bus.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"

namespace tvb {

// The I2C bus counts its references and frees itself at the last release.
struct UsbI2cBusRelease {
  void operator()(UsbI2cBus* bus) const { bus->Release(); }
};
using UsbI2cBusReference = std::unique_ptr<UsbI2cBus, UsbI2cBusRelease>;

struct I2cFabric {
  static constexpr std::size_t kI2cPorts = 3;

  // Serializes all I2C traffic on every port and on the GPIO-driven bus.
  RecursiveMutex I2cLock{LockClass::kI2cLock};
  // Set by the demodulator drivers around one retry: address 0x54 then goes over the GPIO bus.
  bool DemodAltRoute = false;

  Pool::Ptr<tvb::GpioPins> GpioPins;
  UsbI2cBusReference UsbI2cBus;
  std::array<Pool::Ptr<I2cPort>, kI2cPorts> I2cPorts;
  Pool::Ptr<I2cDevice> DemodI2cDevice;
  Pool::Ptr<I2cDevice> TunerI2cDevice;
  Pool::Ptr<tvb::GpioI2cBus> GpioI2cBus;
};

}  // namespace tvb
