// A demodulator that records what the digital TV filter asks of it, for the tuning tests: it
// locks on the modulations it is told to and reports a fixed quality figure.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "demod/demod_driver.h"

namespace tvb::testing {

class RecordingDemodulator final : public DemodDriver {
 public:
  explicit RecordingDemodulator(const DemodParts& parts) : DemodDriver(parts) {}

  // The modulations (BDA values) an acquisition locks with; the quality while locked.
  std::set<std::uint32_t> locks_with;
  std::uint32_t quality = 0;
  // "modulation 23", "acquire 477250000 6", "stop", ... in call order.
  std::vector<std::string> calls;

  std::uint32_t Open() override {
    calls.push_back("open");
    return 1;
  }
  std::uint32_t IsLocked() override { return locked_ ? 1 : 0; }
  std::uint32_t GetSignalQuality() override { return quality; }
  std::uint32_t GetSignalStrength() override { return quality; }
  std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) override {
    calls.push_back("acquire " + std::to_string(frequency) + " " + std::to_string(bandwidth));
    locked_ = locks_with.count(modulation_) != 0;
    return 1;
  }
  std::uint32_t Stop() override {
    calls.push_back("stop");
    locked_ = false;
    return 1;
  }
  std::uint32_t FilterStateChanged() override {
    calls.push_back("filter state");
    return 1;
  }
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override {
    calls.push_back("modulation " + std::to_string(static_cast<std::int32_t>(modulation)) + " " +
                    std::to_string(symbol_rate));
    modulation_ = modulation;
    return 1;
  }

 private:
  std::uint32_t modulation_ = 0;
  bool locked_ = false;
};

}  // namespace tvb::testing
