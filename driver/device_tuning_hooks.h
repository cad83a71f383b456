// The driver's side of the analog tuning control's hooks: the stream mode, the device's video
// standard, the digital TV filter's tune state, the crossbar's audio route, the encoder's mute
// and the tuner-programming bit.
#pragma once

#include <cstdint>

#include "tuners/tuning_control_hooks.h"

namespace tvb {

struct DeviceContext;

class DeviceTuningHooks final : public TuningControlHooks {
 public:
  explicit DeviceTuningHooks(DeviceContext& context) : context_(context) {}
  DeviceTuningHooks(const DeviceTuningHooks&) = delete;
  DeviceTuningHooks& operator=(const DeviceTuningHooks&) = delete;

  std::uint32_t StreamMode() const override;
  void SetStreamMode(std::uint32_t mode) override;
  void SetVideoStandard(std::uint32_t standard) override;
  void InvalidateDigitalTune() override;
  void RouteTunerAudioWhenOff() override;
  void MuteForTuning() override;
  void UnmuteAfterTuning() override;
  void SetTunerProgrammingBit(bool on) override;
  bool StartRunning() const override;

 private:
  DeviceContext& context_;
};

}  // namespace tvb
