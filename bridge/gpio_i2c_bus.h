// An I2C master bit-banged on two GPIO pins, for boards whose tuner no hardware I2C port
// reaches. Every clock edge is one GPIO request to the bridge.
#pragma once

#include <cstdint>

#include "platform/kernel/mutex.h"

namespace tvb {

class GpioPins;

class GpioI2cBus {
 public:
  // Polls of the clock line while a slave may stretch it, one millisecond apart.
  static constexpr int kAcknowledgePolls = 10;
  // A clock that has not come back within this many polls fails the transaction.
  static constexpr int kAcknowledgeDeadlinePolls = 9;
  static constexpr std::uint32_t kAcknowledgePollMs = 1;

  // `i2c_lock` serializes this bus with the hardware ports.
  GpioI2cBus(GpioPins& pins, RecursiveMutex& i2c_lock);
  GpioI2cBus(const GpioI2cBus&) = delete;
  GpioI2cBus& operator=(const GpioI2cBus&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // 8-bit addresses (bit 0 the read flag). Both report true whatever the bus did: the
  // acknowledge bits are not evaluated and a transaction that breaks off is not reported.
  virtual bool Read(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer);
  virtual bool Write(std::uint8_t address, std::uint32_t length, const std::uint8_t* data);

  virtual ~GpioI2cBus() = default;

 private:
  GpioPins& pins_;
  RecursiveMutex& i2c_lock_;
};

}  // namespace tvb
