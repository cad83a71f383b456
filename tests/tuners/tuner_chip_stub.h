// A tuner chip at the tuner address as far as the tuner drivers' tests need one: it takes
// every write, answers reads with the value set for the register named by the message before
// them, and can refuse the writes of one register. A read-back names its register followed by
// the marker 0xFB, which is never a value written.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "sim/i2c_slave.h"

namespace tvb::testing {

class TunerChipStub : public sim::I2cSlave {
 public:
  bool Start(bool read) override {
    std::lock_guard guard(mutex_);
    if (!read) first_byte_ = true;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    for (const std::uint8_t byte : bytes) {
      if (first_byte_) {
        register_ = byte;
        first_byte_ = false;
      } else if (byte != kReadBackMarker && refused_ == register_) {
        return false;
      }
    }
    return true;
  }

  void Read(std::span<std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    for (std::uint8_t& byte : bytes) byte = answers_[register_];
  }

  void SetAnswer(std::uint8_t reg, std::uint8_t value) {
    std::lock_guard guard(mutex_);
    answers_[reg] = value;
  }
  // The data of every write to `reg` is refused from now on.
  void Refuse(std::uint8_t reg) {
    std::lock_guard guard(mutex_);
    refused_ = reg;
  }

 private:
  static constexpr std::uint8_t kReadBackMarker = 0xFB;

  std::mutex mutex_;
  std::array<std::uint8_t, 256> answers_{};
  std::optional<std::uint8_t> refused_;
  std::uint8_t register_ = 0;
  bool first_byte_ = true;
};

}  // namespace tvb::testing
