// The device's analog tuning control: it makes and owns the tuner, publishes the TV tuner
// filter's pins, keeps the tuning state of the TV tuner properties and applies mode, country and
// frequency changes to the tuner under the device mutex.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/registry.h"
#include "platform/ks/device.h"
#include "profile/board_profile.h"
#include "tuners/analog_tuning_base.h"
#include "tuners/tuner_parts.h"

namespace tvb {

class AnalogTuningControl final : public AnalogTuningBase {
 public:
  // The identifier the tuner factory is given; it does not interpret it.
  static constexpr std::uint32_t kTunerNumber = 40;

  // Makes the tuner of `tuner_kind` with the tuner's I2C path open, then reads the stored
  // country and the tuning strategy from the board profile under `driver_key`. A kind without
  // a tuner class, or a failed allocation, leaves the control without a tuner: SetMode then
  // fails and SetCountry and Reapply do nothing.
  AnalogTuningControl(AnalogCore& analog, const BoardFacts& board, Mutex& device_mutex,
                      Mutex& power_mutex, TuningControlHooks& hooks, const TunerParts& parts,
                      std::uint32_t tuner_kind, std::string driver_key,
                      Registry& registry = Registry::System());

  void Reapply() override;
  void TunerStandby() override;
  void ResetFrequency() override;
  // Invalidates the digital TV filter's tune first: the tuner leaves its channel.
  NTSTATUS SetFrequency(std::uint32_t frequency, std::uint32_t country,
                        std::uint32_t flags) override;
  // Nothing for country -1, a country the table lacks, no TV tuner, or a default standard the
  // tuner does not support. Otherwise the country is stored and written to the board profile.
  void SetCountry(std::uint32_t country) override;
  void CreateTuner() override;
  // STATUS_INVALID_PARAMETER when no tuner supports `mode`.
  NTSTATUS SetMode(std::uint32_t mode) override;

  // Publishes the TV tuner filter's two output pins (video, audio) with their mediums, Id
  // `instance_number`, so that graph builders join it to the crossbar and the TV audio filter.
  NTSTATUS Register(ks::Device& device, std::uint32_t instance_number) const;

  // Whether a tuner object exists (under the device mutex).
  bool HasTuner();

 private:
  const TunerParts parts_;
  const std::uint32_t tuner_kind_;
  BoardProfile profile_;
};

}  // namespace tvb
