// An I2C master port of the bridge: every transfer under the device-wide I2C lock.
#include "bridge/i2c_port.h"

#include <mutex>

namespace tvb {

// The bus reference taken here is given back by the destructor, so the bus lives at least as long
// as this port.
I2cPort::I2cPort(UsbI2cBus& bus, std::uint32_t port, RecursiveMutex& i2c_lock)
    : bus_(bus), port_(port), i2c_lock_(i2c_lock) {
  bus_.AddRef();
}

I2cPort::~I2cPort() {
  bus_.Release();
}

// The port keeps no count of its own: a reference on the port is a reference on the bus, and
// I2cDevice's AddRef and Release come through here.
std::uint32_t I2cPort::AddRef() {
  return bus_.AddRef();
}

std::uint32_t I2cPort::Release() {
  return bus_.Release();
}

NTSTATUS I2cPort::SetTransferOptions(std::uint8_t x, std::uint8_t y) {
  return bus_.SetTransferOptions(x, y);
}

bool I2cPort::Read(std::uint8_t address, std::uint8_t sub_address_length,
                   const std::uint8_t* sub_address, std::uint32_t length, std::uint8_t* buffer) {
  // The lock is recursive, so I2cDevice can hold it across a whole chunked transfer and still pass
  // through here for each chunk.
  std::lock_guard guard(i2c_lock_);
  return bus_.Read(address, sub_address_length, sub_address, length, buffer, port_);
}

bool I2cPort::Write(std::uint8_t address, std::uint8_t sub_address_length,
                    const std::uint8_t* sub_address, std::uint32_t length,
                    const std::uint8_t* data) {
  std::lock_guard guard(i2c_lock_);
  return bus_.Write(address, sub_address_length, sub_address, length, data, port_);
}

}  // namespace tvb
