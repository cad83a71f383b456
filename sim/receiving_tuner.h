// What the reception of the virtual board needs to know of a tuner chip: the frequency it
// takes, whether it is powered, and the path, filter and sound trap its registers set up.
// Every tuner chip of the board family answers it from its own registers.
#pragma once

#include <cstdint>

namespace tvb::sim {

class ReceivingTuner {
 public:
  // The AFC's pull-in of the tuner chips: a TV picture carrier within 300 kHz of where the
  // taken frequency (the centre of a channel as wide as the filter) expects it, an FM carrier
  // within 50 kHz of where the radio path expects it, a multiplex whose centre lies within
  // 500 kHz.
  static constexpr std::uint32_t kTvPullIn = 300'000;
  static constexpr std::uint32_t kRadioPullIn = 50'000;
  static constexpr std::uint32_t kDigitalPullIn = 500'000;

  // The signal path the chip is set up for, as far as its registers tell.
  enum class Path : std::uint8_t { kUnknown, kAnalog, kDigital };
  // The analog standard group its sound trap and filters are set for, as far as they tell.
  enum class Group : std::uint8_t { kUnknown, kM, kBg, kI, kDkl };

  // What the chip is doing, decoded from its registers.
  struct Tuning {
    bool powered = false;
    bool tuned = false;               // a frequency was taken and is held
    std::uint32_t frequency = 0;      // Hz: the frequency taken
    std::uint32_t bandwidth_mhz = 0;  // of the filter taken; 0 when unset
    bool digital_filter = false;      // the filter taken is a digital one
    std::uint32_t output_if = 0;      // Hz; 0 for an unknown setting
    bool inverted = false;            // the output's spectrum is inverted
    Path path = Path::kUnknown;
    Group group = Group::kUnknown;
    bool radio = false;                     // the radio path is set up
    std::uint32_t radio_carrier_below = 0;  // Hz: the FM carrier lies this far below `frequency`
  };

  virtual ~ReceivingTuner() = default;
  virtual Tuning State() const = 0;
};

}  // namespace tvb::sim
