// What the video decoder's standard check needs to know of the analog tuning control: the
// tuner mode it runs and the country it tunes for.
#pragma once

#include <cstdint>

namespace tvb {

class AnalogTuningState {
 public:
  static constexpr std::uint32_t kModeTv = 1;

  virtual ~AnalogTuningState() = default;
  // The current tuner mode: 1 TV, 2 FM radio.
  virtual std::uint32_t Mode() const = 0;
  // The current country code (international dialling code).
  virtual std::uint32_t Country() const = 0;
};

}  // namespace tvb
