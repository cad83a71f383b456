// An I2C master port of the bridge: START/STOP sequencing across requests.
#include "sim/i2c_master.h"

namespace tvb::sim {

void I2cMaster::AttachSlave(std::uint8_t address, std::unique_ptr<I2cSlave> slave) {
  // Detaching first drops any open no-stop message on the old slave, so `open_` never points at
  // the destroyed object.
  Detach(address);
  std::lock_guard guard(mutex_);
  slaves_[address] = std::move(slave);
}

void I2cMaster::Detach(std::uint8_t address) {
  std::lock_guard guard(mutex_);
  // Removing the slave of the held message releases the bus without a STOP, so BusHeld turns
  // false.
  if (open_ != nullptr && open_ == Find(address)) open_ = nullptr;
  slaves_.erase(address);
}

I2cSlave* I2cMaster::Find(std::uint8_t address) const {
  std::lock_guard guard(mutex_);
  const auto it = slaves_.find(address);
  return it == slaves_.end() ? nullptr : it->second.get();
}

bool I2cMaster::Write(std::uint8_t address, std::span<const std::uint8_t> sub_address,
                      std::span<const std::uint8_t> data, Options options) {
  std::lock_guard guard(mutex_);
  // A continuation carries only the data: no START, no address and no sub-address.
  if (I2cSlave* slave = Continued(address, false, options)) {
    return Finish(slave, slave->Write(data), address, false, options);
  }
  I2cSlave* slave = Address(address, false, options.nak);
  // Short-circuit: the data is written only if the address and the sub-address bytes were
  // acknowledged.
  const bool acknowledged = slave != nullptr && slave->Write(sub_address) && slave->Write(data);
  return Finish(slave, acknowledged, address, false, options);
}

bool I2cMaster::Read(std::uint8_t address, std::span<const std::uint8_t> sub_address,
                     std::span<std::uint8_t> data, Options options) {
  std::lock_guard guard(mutex_);
  if (I2cSlave* slave = Continued(address, true, options)) {
    // A slave cannot refuse read bytes, so a continued read always succeeds.
    slave->Read(data);
    return Finish(slave, true, address, true, options);
  }
  bool nak = options.nak;
  if (!sub_address.empty()) {
    I2cSlave* slave = Address(address, false, nak);
    if (slave == nullptr || !slave->Write(sub_address)) {
      return Finish(slave, false, address, true, options);
    }
    // Only the first addressing can be faulted with `nak`.
    nak = false;  // the repeated START goes to a slave that has just answered
  }
  I2cSlave* slave = Address(address, true, nak);
  if (slave != nullptr) slave->Read(data);
  // The read succeeds exactly when the slave acknowledged its read address.
  return Finish(slave, slave != nullptr, address, true, options);
}

bool I2cMaster::BusHeld() const {
  std::lock_guard guard(mutex_);
  return open_ != nullptr;
}

I2cSlave* I2cMaster::Continued(std::uint8_t address, bool read, const Options& options) const {
  if (!options.continuation || open_ == nullptr) return nullptr;
  // A request asking for continuation but naming another address or direction gets a fresh START
  // instead.
  if (open_address_ != address || open_read_ != read) return nullptr;
  return open_;
}

I2cSlave* I2cMaster::Address(std::uint8_t address, bool read, bool nak) {
  I2cSlave* slave = Find(address);
  // With `nak` set, Start is never called, so the slave does not see the START at all.
  if (slave == nullptr || nak || !slave->Start(read)) return nullptr;
  return slave;
}

bool I2cMaster::Finish(I2cSlave* slave, bool acknowledged, std::uint8_t address, bool read,
                       const Options& options) {
  // Only an acknowledged no-stop request keeps the bus; a failed one always ends with a STOP.
  if (acknowledged && options.no_stop) {
    open_ = slave;
    open_address_ = address;
    open_read_ = read;
    return true;
  }
  open_ = nullptr;
  // Every attached slave sees the STOP, not only the addressed one, and it is sent even when no
  // slave answered.
  for (const auto& [slave_address, attached] : slaves_) attached->Stop();
  return acknowledged;
}

}  // namespace tvb::sim
