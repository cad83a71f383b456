// A byte-memory I2C slave with an auto-incrementing pointer.
#include "sim/memory_i2c_slave.h"

namespace tvb::sim {

MemoryI2cSlave::MemoryI2cSlave(std::size_t address_bytes, std::size_t size)
    : address_bytes_(address_bytes), memory_(size, 0) {}

bool MemoryI2cSlave::Start(bool read) {
  std::lock_guard guard(mutex_);
  // Only a write START resets address collection. A read START keeps the pointer, so a write of
  // the address followed by a repeated-START read reads from there.
  if (!read) address_received_ = 0;
  return true;
}

bool MemoryI2cSlave::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (const std::uint8_t byte : bytes) {
    if (address_received_ < address_bytes_) {
      // The pointer is assembled most significant byte first.
      pointer_ = (address_received_ == 0 ? 0 : pointer_ << 8) | byte;
      // Wrapping after each address byte keeps the pointer inside the memory.
      pointer_ %= memory_.size();
      ++address_received_;
      continue;
    }
    memory_[pointer_] = byte;
    // The pointer auto-increments and wraps to the start after the last byte.
    pointer_ = (pointer_ + 1) % memory_.size();
  }
  // Every byte is acknowledged.
  return true;
}

void MemoryI2cSlave::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::uint8_t& byte : bytes) {
    byte = memory_[pointer_];
    // Reads share the pointer with writes and advance it the same way.
    pointer_ = (pointer_ + 1) % memory_.size();
  }
}

std::vector<std::uint8_t> MemoryI2cSlave::Bytes(std::size_t offset, std::size_t count) const {
  std::lock_guard guard(mutex_);
  std::vector<std::uint8_t> bytes(count);
  // Offsets wrap like the pointer, but Bytes leaves the pointer where it is.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = memory_[(offset + i) % memory_.size()];
  return bytes;
}

void MemoryI2cSlave::Set(std::size_t offset, std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Set writes around the pointer without moving it, and offsets wrap the same way.
    memory_[(offset + i) % memory_.size()] = bytes[i];
  }
}

}  // namespace tvb::sim
