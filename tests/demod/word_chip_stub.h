// The type-1 demodulator chip as far as its driver's tests need one: 16-bit registers written
// as {register, high byte, low byte} and read big-endian at the register the message before
// the read named. Reads of one register can be scripted (e.g. the status bit set from the
// nth read on); the others answer what the test set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>

#include "sim/i2c_slave.h"

namespace tvb::testing {

class WordChipStub : public sim::I2cSlave {
 public:
  // The answer to the nth read (from 1) of a register.
  using Script = std::function<std::uint16_t(int read)>;

  bool Start(bool read) override {
    std::lock_guard guard(mutex_);
    if (!read) position_ = 0;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    for (const std::uint8_t byte : bytes) {
      if (position_++ == 0) register_ = byte;
    }
    return true;
  }

  void Read(std::span<std::uint8_t> bytes) override {
    std::lock_guard guard(mutex_);
    const int read = ++reads_[register_];
    const auto scripted = scripts_.find(register_);
    const std::uint16_t value =
        scripted != scripts_.end() ? scripted->second(read) : answers_[register_];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i == 0 ? value >> 8 : i == 1 ? value & 0xFF : 0);
    }
  }

  void SetAnswer(std::uint8_t reg, std::uint16_t value) {
    std::lock_guard guard(mutex_);
    answers_[reg] = value;
  }
  void SetScript(std::uint8_t reg, Script script) {
    std::lock_guard guard(mutex_);
    scripts_[reg] = std::move(script);
  }

 private:
  std::mutex mutex_;
  std::map<std::uint8_t, std::uint16_t> answers_;
  std::map<std::uint8_t, Script> scripts_;
  std::map<std::uint8_t, int> reads_;
  std::uint8_t register_ = 0;
  int position_ = 0;
};

}  // namespace tvb::testing
