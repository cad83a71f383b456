// One of the bridge's I2C master ports with the slaves attached to it. Each vendor request
// is one piece of a bus transaction: it starts with a START (a repeated START while an
// earlier request held the bus with no-stop) unless it continues the open message, and ends
// with a STOP unless it asks for no-stop. A slave that does not acknowledge ends the
// transaction with a STOP and fails the request. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "sim/i2c_slave.h"

namespace tvb::sim {

class I2cMaster {
 public:
  struct Options {
    bool no_stop = false;       // keep the bus: the next request starts with a repeated START
    bool continuation = false;  // continue the open message: no START, address or sub-address
    bool nak = false;           // the addressed slave does not acknowledge (a fault)
  };

  // Attaches a slave at a 7-bit address (replacing one already there) and keeps it.
  template <typename T>
  T& Attach(std::uint8_t address, std::unique_ptr<T> slave) {
    T& attached = *slave;
    AttachSlave(address, std::move(slave));
    return attached;
  }
  void Detach(std::uint8_t address);
  I2cSlave* Find(std::uint8_t address) const;

  // A write request: START, address with the write bit, the sub-address bytes, the data.
  bool Write(std::uint8_t address, std::span<const std::uint8_t> sub_address,
             std::span<const std::uint8_t> data, Options options);
  // A read request: with sub-address bytes, first a write message carrying them and a
  // repeated START; then the address with the read bit and the data read.
  bool Read(std::uint8_t address, std::span<const std::uint8_t> sub_address,
            std::span<std::uint8_t> data, Options options);
  // True while a request left the bus held (no STOP yet).
  bool BusHeld() const;

 private:
  void AttachSlave(std::uint8_t address, std::unique_ptr<I2cSlave> slave);
  // The open message when the request continues it, else nothing.
  I2cSlave* Continued(std::uint8_t address, bool read, const Options& options) const;
  // A (repeated) START with the address; the slave when it acknowledges.
  I2cSlave* Address(std::uint8_t address, bool read, bool nak);
  // Ends the request: STOP (seen by every slave on the bus) unless the bus stays held.
  bool Finish(I2cSlave* slave, bool acknowledged, std::uint8_t address, bool read,
              const Options& options);

  mutable std::recursive_mutex mutex_;
  std::map<std::uint8_t, std::unique_ptr<I2cSlave>> slaves_;
  I2cSlave* open_ = nullptr;  // the slave of the message left open by a no-stop request
  std::uint8_t open_address_ = 0;
  bool open_read_ = false;
};

}  // namespace tvb::sim
