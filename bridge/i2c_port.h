// One of the bridge's three I2C master ports (0: the bridge's own register blocks; 1 and 2: the
// external chips). All traffic of all ports is serialized under the device-wide I2C lock.
#pragma once

#include <cstdint>

#include "bridge/usb_i2c_bus.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class I2cPort {
 public:
  // Takes a reference on the bus for the port's lifetime.
  // `i2c_lock` serializes the traffic of every port of the device.
  I2cPort(UsbI2cBus& bus, std::uint32_t port, RecursiveMutex& i2c_lock);
  I2cPort(const I2cPort&) = delete;
  I2cPort& operator=(const I2cPort&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Slots 0, 1: the bus's reference count.
  virtual std::uint32_t AddRef();
  virtual std::uint32_t Release();
  // Slots 2..4: operations of I2cDevice only; they do nothing on a port.
  virtual bool DeviceRead(std::uint8_t, std::uint32_t, std::uint8_t*) { return true; }
  virtual bool DeviceWrite(std::uint8_t, std::uint32_t, const std::uint8_t*) { return true; }
  virtual bool DeviceReadRegister(std::uint8_t, std::uint8_t, const std::uint8_t*, std::uint32_t,
                                  std::uint8_t*) {
    return true;
  }
  // Slot 5: (1, 0) NoStop only, (0, 0) NoStop and Continuation, (0, 1) Continuation only,
  // anything else clears both.
  virtual NTSTATUS SetTransferOptions(std::uint8_t x, std::uint8_t y);
  // Slots 6, 7: a 7-bit address, a sub-address of 0..2 bytes written first, then `length`
  // data bytes read into `buffer` or written from `data`. True on success.
  virtual bool Read(std::uint8_t address, std::uint8_t sub_address_length,
                    const std::uint8_t* sub_address, std::uint32_t length, std::uint8_t* buffer);
  virtual bool Write(std::uint8_t address, std::uint8_t sub_address_length,
                     const std::uint8_t* sub_address, std::uint32_t length,
                     const std::uint8_t* data);

  // Releases the port's reference on the bus.
  virtual ~I2cPort();

  std::uint32_t port() const { return port_; }

 private:
  UsbI2cBus& bus_;
  std::uint32_t port_;
  RecursiveMutex& i2c_lock_;
};

}  // namespace tvb
