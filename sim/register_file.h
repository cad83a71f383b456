// A register block of the bridge behind its internal I2C port, as an I2C slave: a write
// message starts with the register address (one byte, or two with the low byte first, as
// the driver gives a two-byte sub-address and the bridge's I2C master puts it on the bus), then
// data bytes stored from there on with an auto-incrementing pointer; a read message returns
// bytes from the pointer on. Registers are 1 or 4 bytes wide; in a 4-byte file byte address
// a is byte (a mod 4) of the register at a rounded down to a multiple of 4, values least
// significant byte first. Registers without behaviour hold what was written; models attach
// behaviour per register: a read hook decides the value the bus sees, write hooks decide
// what is stored (and may act on it), a data port takes a byte stream at one address.
// Thread-safe; hooks run with the file's lock held (they may Peek and Poke) and must not
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "sim/i2c_slave.h"

namespace tvb::sim {

class RegisterFile : public I2cSlave {
 public:
  // Returns the value the bus reads, given the stored one.
  using ReadHook = std::function<std::uint32_t(std::uint32_t stored)>;
  // Returns the value to store, given the old one and the one written (for a partial write,
  // the old value with the written bytes merged in). Called once per register per request.
  using WriteHook = std::function<std::uint32_t(std::uint32_t old_value, std::uint32_t written)>;
  // Takes the bytes written at a data port, in bus order.
  using PortSink = std::function<void(std::span<const std::uint8_t> bytes)>;

  // `address_bytes`: 1 or 2; `register_bytes`: 1 or 4.
  RegisterFile(std::size_t address_bytes, std::size_t register_bytes);

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;

  // The stored value of the register that holds byte address `address`, without hooks.
  std::uint32_t Peek(std::uint16_t address) const;
  void Poke(std::uint16_t address, std::uint32_t value);

  void SetReadHook(std::uint16_t address, ReadHook hook);
  void AddWriteHook(std::uint16_t address, WriteHook hook);
  // Bytes written while the pointer stands at byte address `address` go to `sink`, are not
  // stored, and leave the pointer where it is (a FIFO, not memory).
  void SetDataPort(std::uint16_t address, PortSink sink);

  std::size_t register_bytes() const { return register_bytes_; }

 private:
  // The register holding a byte address, and the byte's lane within it.
  std::uint16_t RegisterOf(std::uint16_t address) const;
  unsigned LaneOf(std::uint16_t address) const;
  std::uint32_t Stored(std::uint16_t reg) const;
  std::uint16_t Advance(std::uint16_t address) const;

  mutable std::recursive_mutex mutex_;
  const std::size_t address_bytes_;
  const std::size_t register_bytes_;
  std::map<std::uint16_t, std::uint32_t> values_;
  std::map<std::uint16_t, ReadHook> read_hooks_;
  std::map<std::uint16_t, std::vector<WriteHook>> write_hooks_;
  std::map<std::uint16_t, PortSink> ports_;
  std::uint16_t pointer_ = 0;
  std::size_t address_received_ = 0;  // register-address bytes seen in this write message
};

}  // namespace tvb::sim
