// A device on one of the bridge's I2C buses, as the bus sees it: addressed by a START (or a
// repeated START) with its 7-bit address and the direction bit, then written or read byte
// by byte, until a STOP. A slave knows its own message format (how many register-address
// bytes lead a write); the bus only moves bytes. Calls come from the thread that runs the
// request, with the bus's lock held: a slave must not block.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::sim {

class I2cSlave {
 public:
  virtual ~I2cSlave() = default;

  // A START or repeated START addressed this slave; false leaves the address unacknowledged.
  virtual bool Start(bool read) = 0;
  // Bytes written within the current message, in bus order; false when the slave does not
  // acknowledge one of them (the master then ends the transaction).
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes read within the current message.
  virtual void Read(std::span<std::uint8_t> bytes) = 0;
  // The STOP that ends the transaction.
  virtual void Stop() {}
};

}  // namespace tvb::sim
