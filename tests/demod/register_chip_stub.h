// A demodulator chip of 8-bit registers as far as its driver's tests need one, in one of two
// addressings: paged (a write is {register, data...} on the selected page; register 0x00 of
// every page selects the page) or wide (a write is {address high, address low, data...}).
// Reads return the registers from the one the last write named on: what was written, unless
// the test scripts a register's answers (e.g. a lock state from the nth read on).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>

#include "sim/i2c_slave.h"

namespace tvb::testing {

class RegisterChipStub : public sim::I2cSlave {
 public:
  enum class Addressing { kPaged, kWide };
  // The answer to the nth read (from 1) of a register.
  using Script = std::function<std::uint8_t(int read)>;

  explicit RegisterChipStub(Addressing addressing) : addressing_(addressing) {}

  bool Start(bool read) override {
    std::lock_guard guard(mutex_);
    if (!read) position_ = 0;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    const std::size_t header = addressing_ == Addressing::kWide ? 2 : 1;
    for (const std::uint8_t byte : bytes) {
      if (position_ < header) {
        register_ = position_ == 0 ? byte : (register_ << 8 | byte);
      } else if (addressing_ == Addressing::kPaged && register_ == 0) {
        page_ = byte;
        ++register_;
      } else {
        stored_[Key(register_++)] = byte;
      }
      ++position_;
    }
    return true;
  }

  void Read(std::span<std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint32_t key = Key(register_ + static_cast<std::uint32_t>(i));
      const int read = ++reads_[key];
      const auto scripted = scripts_.find(key);
      bytes[i] = scripted != scripts_.end() ? scripted->second(read) : stored_[key];
    }
  }

  // Register `reg` of `page` (paged) or at address `reg` (wide, page 0).
  std::uint8_t Stored(std::uint32_t page, std::uint32_t reg) {
    std::lock_guard guard(mutex_);
    return stored_[page << 16 | reg];
  }
  void Set(std::uint32_t page, std::uint32_t reg, std::uint8_t value) {
    std::lock_guard guard(mutex_);
    stored_[page << 16 | reg] = value;
  }
  // An empty script makes the register answer what was written again.
  void SetScript(std::uint32_t page, std::uint32_t reg, Script script) {
    std::lock_guard guard(mutex_);
    if (script) {
      scripts_[page << 16 | reg] = std::move(script);
    } else {
      scripts_.erase(page << 16 | reg);
    }
  }
  // Back to power-on: registers 0, no scripts, no reads counted, page 0.
  void Clear() {
    std::lock_guard guard(mutex_);
    stored_.clear();
    scripts_.clear();
    reads_.clear();
    page_ = 0;
  }

 private:
  std::uint32_t Key(std::uint32_t reg) const {
    return addressing_ == Addressing::kPaged ? page_ << 16 | (reg & 0xFF) : reg & 0xFFFF;
  }

  const Addressing addressing_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::uint8_t> stored_;
  std::map<std::uint32_t, Script> scripts_;
  std::map<std::uint32_t, int> reads_;
  std::uint32_t page_ = 0;
  std::uint32_t register_ = 0;
  std::size_t position_ = 0;
};

}  // namespace tvb::testing
