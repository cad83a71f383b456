// The per-device state that every handler reaches: board identity, board-profile values and the
// device-wide locks. The device start code fills it; later steps add the rest of the fields.
#pragma once

#include <cstdint>

#include "platform/kernel/mutex.h"

namespace tvb {

struct DeviceContext {
  // Board model code ("BoardType", low 16 bits); 3, 6 and 7 route the tuner's I2C specially.
  std::uint16_t BoardType = 0;
  // The board-profile value "TunerType"; 40 reads the tuner without a sub-address.
  std::uint32_t TunerType = 0;
  // I2C speed code 0..3 of the bridge's I2C masters ("I2CSpeed").
  std::uint8_t I2cSpeed = 1;
  // 3: the tuner sits on I2C port 1, otherwise on port 2.
  std::uint8_t TunerI2CMaster = 2;
  // 2: the demodulator sits on I2C port 2, otherwise on port 1.
  std::uint8_t DemodI2CMaster = 3;
  // Serializes all I2C traffic on every port and on the GPIO-driven bus.
  RecursiveMutex I2cLock{LockClass::kI2cLock};
  // 8-bit I2C address of the analog tuner: 0xC0 on the products that say so, else 0.
  std::uint32_t BoardTunerAddress = 0;
  std::uint32_t SecondTunerAddress = 0;
  // Set by the demodulator drivers around one retry: address 0x54 then goes over the GPIO bus.
  bool DemodAltRoute = false;
};

}  // namespace tvb
