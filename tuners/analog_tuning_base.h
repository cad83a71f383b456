// The common part of the device's analog tuning: the tuning state that the TV tuner properties
// read and write, the tuner lookup by mode, the frequency change every tune is built on, and
// the tuner's destruction. AnalogTuningControl fills in the other operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/board_facts.h"
#include "decoders/analog_core.h"
#include "decoders/analog_tuning_state.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "tuners/tuner_driver.h"
#include "tuners/tuning_control_hooks.h"

namespace tvb {

class AnalogTuningBase : public AnalogTuningState {
 public:
  static constexpr std::uint32_t kNoCountry = 0xFFFFFFFF;

  // The parts outlive the object. `device_mutex` is held around every tuner call;
  // `power_mutex` is the one the state-changing operations expect their caller to hold.
  AnalogTuningBase(AnalogCore& analog, const BoardFacts& board, Mutex& device_mutex,
                   Mutex& power_mutex, TuningControlHooks& hooks);
  AnalogTuningBase(const AnalogTuningBase&) = delete;
  AnalogTuningBase& operator=(const AnalogTuningBase&) = delete;
  // Destroys the tuner under the device mutex.
  ~AnalogTuningBase() override;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Operations that change the tuning state run with PowerMutex held by the caller (or from the
  // device start).
  // Slot 0: applies the stored country, mode and frequency again after a return to full power.
  virtual void Reapply() = 0;
  // Slot 1: powers the tuner down.
  virtual void TunerStandby() = 0;
  // Slot 2: forgets the tuned frequency.
  virtual void ResetFrequency() = 0;
  // Slot 3: tunes `frequency` (Hz) for `country` with the KS tuning `flags`; here the
  // frequency change itself, ChangeFrequency.
  virtual NTSTATUS SetFrequency(std::uint32_t frequency, std::uint32_t country,
                                std::uint32_t flags);
  // Slot 4: the country's default standards on the tuner, the decoders and the device.
  virtual void SetCountry(std::uint32_t country) = 0;
  // Slot 5: makes the tuner object.
  virtual void CreateTuner() = 0;
  // Slot 6: the tuner mode (1 TV, 2 FM radio) on the tuner and the device's inputs.
  virtual NTSTATUS SetMode(std::uint32_t mode) = 0;

  // The tuner when it supports a mode of `mode_mask` (0: the current mode), else null.
  TunerDriver* FindTuner(std::uint32_t mode_mask);

  // AnalogTuningState, for the video decoder's standard check.
  std::uint32_t Mode() const override { return mode_; }
  std::uint32_t Country() const override { return country_; }

  std::uint32_t Standard() const { return standard_; }
  std::uint32_t Frequency() const { return frequency_; }
  std::uint32_t TuningFlags() const { return tuning_flags_; }
  std::uint32_t Input() const { return input_; }
  bool UsePllStrategy() const { return use_pll_strategy_ != 0; }
  bool TuningActive() const { return tuning_active_; }
  // The standard and input properties only store their values.
  void StoreStandard(std::uint32_t standard) { standard_ = standard; }
  void StoreInput(std::uint32_t input) { input_ = input; }
  void StoreMode(std::uint32_t mode) { mode_ = mode; }

  AnalogCore& analog() const { return analog_; }
  const BoardFacts& board() const { return board_; }
  Mutex& device_mutex() const { return device_mutex_; }
  Mutex& power_mutex() const { return power_mutex_; }
  TuningControlHooks& hooks() const { return hooks_; }

  // Opens the tuner's I2C path for the length of a scope on boards whose tuner sits behind
  // I2C port 1 ("TunerI2CMaster" 3); does nothing on the others.
  class TunerPortBracket {
   public:
    explicit TunerPortBracket(const AnalogTuningBase& control);
    TunerPortBracket(const TunerPortBracket&) = delete;
    TunerPortBracket& operator=(const TunerPortBracket&) = delete;
    ~TunerPortBracket();

   private:
    TuningControlHooks* hooks_;
  };

 protected:
  // The frequency change: nothing for frequency 0; STATUS_UNSUCCESSFUL, before anything is
  // touched, without a known country or a tuner for the current mode. The tuner's own result
  // is not looked at: a failed tune still stores the frequency and restores the output.
  NTSTATUS ChangeFrequency(std::uint32_t frequency, std::uint32_t country, std::uint32_t flags);
  // Reports a caller that does not hold PowerMutex outside the device start (test builds).
  void ExpectPowerMutexHeld(const char* operation) const;

  Pool::Ptr<TunerDriver> tuner_;  // under the device mutex
  std::atomic<std::uint32_t> mode_{1};
  std::atomic<std::uint32_t> standard_{1};
  std::atomic<std::uint32_t> frequency_{0};
  std::atomic<std::uint32_t> country_{kNoCountry};
  std::atomic<std::uint32_t> tuning_flags_{1};
  std::atomic<std::uint32_t> input_{0};
  std::uint8_t use_pll_strategy_ = 0;
  std::atomic<bool> tuning_active_{false};

 private:
  void BeforeTuning();
  void AfterTuning();

  AnalogCore& analog_;
  const BoardFacts& board_;
  Mutex& device_mutex_;
  Mutex& power_mutex_;
  TuningControlHooks& hooks_;
};

}  // namespace tvb
