// An I2C slave that is a plain byte memory with an auto-incrementing register pointer, the
// behaviour of EEPROMs and of most chip register files: a write message starts with the
// register address (most significant byte first), then data stored from there on; a read
// message returns bytes from the pointer on. Useful on its own in tests and as the base of
// register-file chip models.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sim/i2c_slave.h"

namespace tvb::sim {

class MemoryI2cSlave : public I2cSlave {
 public:
  // `address_bytes`: 0, 1 or 2 register-address bytes lead a write. The memory wraps.
  explicit MemoryI2cSlave(std::size_t address_bytes, std::size_t size = 256);

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;

  std::vector<std::uint8_t> Bytes(std::size_t offset, std::size_t count) const;
  void Set(std::size_t offset, std::span<const std::uint8_t> bytes);

 private:
  mutable std::mutex mutex_;
  std::size_t address_bytes_;
  std::vector<std::uint8_t> memory_;
  std::size_t pointer_ = 0;
  std::size_t address_received_ = 0;  // register-address bytes seen in this write message
};

}  // namespace tvb::sim
