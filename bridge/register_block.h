// One of the bridge's internal register blocks behind its I2C port 0: the block's device
// address, how its register addresses travel as I2C sub-addresses, and the mutex that keeps
// each access (and, when a caller holds it, a whole sequence) apart from the others.
#pragma once

#include <cstdint>
#include <span>

#include "bridge/i2c_port.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class RegisterBlock {
 public:
  // `address_bytes` is 2 (register address sent low byte first, then high byte) or 1.
  RegisterBlock(I2cPort& port, std::uint8_t i2c_address, std::uint8_t address_bytes);
  RegisterBlock(const RegisterBlock&) = delete;
  RegisterBlock& operator=(const RegisterBlock&) = delete;

  // BasicLockable; recursive, so a sequence may hold it around the accesses below.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

  // A register value of `width` bytes (1 or 4) travels least significant byte first. Each
  // access is one I2C transfer under the mutex; a failed transfer is STATUS_UNSUCCESSFUL and
  // a failed read leaves `value` 0.
  NTSTATUS ReadValue(std::uint16_t address, std::uint32_t width, std::uint32_t& value);
  NTSTATUS WriteValue(std::uint16_t address, std::uint32_t width, std::uint32_t value);
  NTSTATUS ReadByte(std::uint16_t address, std::uint8_t& value);
  NTSTATUS WriteByte(std::uint16_t address, std::uint8_t value) {
    return WriteValue(address, 1, value);
  }
  // The same write for a caller that holds the mutex already and must not take it again.
  NTSTATUS WriteValueHeld(std::uint16_t address, std::uint32_t width, std::uint32_t value);

  // Read-modify-writes; the mutex is held across the read and the write so that concurrent
  // updates of one register do not undo each other.
  // Writes (old AND NOT mask) OR bits; writes nothing when the read fails.
  void ModifyValue(std::uint16_t address, std::uint32_t width, std::uint32_t mask,
                   std::uint32_t bits);
  // Replaces bits low..high (each below width x 8, else STATUS_UNSUCCESSFUL without a
  // transfer) by `value` shifted to `low`; a failed read is returned, else the write's status.
  NTSTATUS SetField(std::uint16_t address, std::uint32_t width, std::uint32_t low,
                    std::uint32_t high, std::uint32_t value);

 private:
  // The sub-address bytes for a register address.
  struct SubAddress {
    std::uint8_t bytes[2];
    std::uint8_t length;
  };
  SubAddress SubAddressOf(std::uint16_t address) const;

  I2cPort& port_;
  std::uint8_t i2c_address_;
  std::uint8_t address_bytes_;
  RecursiveMutex mutex_{LockClass::kRegisterBlock};
};

}  // namespace tvb
