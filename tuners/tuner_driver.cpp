// The tuner interface's shared operations and the tuning sequence of every kind.
#include "tuners/tuner_driver.h"

#include "bridge/demod_reset.h"
#include "bridge/sleep_ms.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

// Analog front-end types whose board has no FM radio path.
constexpr bool HasNoFmRadio(std::uint32_t front_end_type) {
  return front_end_type == 1 || front_end_type == 3;
}

constexpr std::uint32_t kTvOnly = tuner_mode::kTv;
constexpr std::uint32_t kTvAndFmRadio = tuner_mode::kTv | tuner_mode::kFmRadio;

// The FM band and the television bands, in Hz.
constexpr std::uint32_t kFmMinHz = 75'900'000;
constexpr std::uint32_t kFmMaxHz = 108'500'000;
constexpr std::uint32_t kTvMinHz = 42'000'000;
constexpr std::uint32_t kTvMaxHz = 864'000'000;

// The analog front end's mode for the tuner input.
constexpr std::uint32_t kTunerInputMode = 0;

}  // namespace

TunerDriver::TunerDriver(const TunerParts& parts)
    : i2c_(parts.I2c),
      gpio_(parts.Gpio),
      dif_(parts.Dif),
      front_end_(parts.FrontEnd),
      board_(parts.Board),
      wiring_(parts.Wiring),
      mode_(tuner_mode::kTv) {
  // The reference taken here is given back in the destructor.
  i2c_.AddRef();
}

TunerDriver::~TunerDriver() {
  i2c_.Release();
}

bool TunerDriver::TuneIndirect(const std::uint32_t* frequency, std::uint32_t standard,
                               std::uint32_t flags) {
  // A null pointer fails without touching the chip.
  if (frequency == nullptr) return false;
  return Tune(*frequency, standard, flags);
}

bool TunerDriver::Tune(std::uint32_t frequency, std::uint32_t standard, std::uint32_t flags) {
  static_cast<void>(flags);
  // A zero frequency fails before any pin or register changes.
  if (frequency == 0) return false;
  EnterTune(standard);
  // Reinitialize runs only when the standard, country or mode differs from what the last Tune
  // recorded; otherwise only the frequency is programmed.
  if (!SettingsApplied()) Reinitialize(standard);
  ProgramFrequency(frequency, standard);
  // These are recorded after programming, so the next Tune with the same settings skips
  // Reinitialize.
  applied_standard_ = standard_;
  applied_country_ = country_;
  applied_mode_ = mode_;
  // The kind's settle time (200 ms for the shadow-register tuner) passes before success is
  // reported.
  SleepMs(SettleMs());
  return true;
}

std::uint32_t TunerDriver::Spare() {
  return 0;
}

std::int32_t TunerDriver::GetTuningStatus() {
  return 1;
}

bool TunerDriver::SetMode(std::uint32_t mode) {
  // The mode is only stored; it takes effect at the next Tune, which sees it differ from the
  // applied mode.
  mode_ = mode;
  return true;
}

std::uint32_t TunerDriver::GetSupportedModes() {
  return HasNoFmRadio(board_.AnalogFrontEndType) ? kTvOnly : kTvAndFmRadio;
}

std::uint32_t TunerDriver::GetSupportedStandards(std::uint32_t) {
  return kSupportedStandards;
}

std::uint32_t TunerDriver::GetMinFrequency(std::uint32_t mode) {
  // Any mode other than FM radio gets the TV range.
  return mode == tuner_mode::kFmRadio ? kFmMinHz : kTvMinHz;
}

std::uint32_t TunerDriver::GetMaxFrequency(std::uint32_t mode) {
  return mode == tuner_mode::kFmRadio ? kFmMaxHz : kTvMaxHz;
}

std::uint32_t TunerDriver::GetInputCount(std::uint32_t) {
  return 1;
}

bool TunerDriver::SetStandard(std::uint32_t standard) {
  standard_ = standard;
  return true;
}

bool TunerDriver::SetCountry(std::uint32_t country) {
  country_ = country;
  return true;
}

bool TunerDriver::IsReady() {
  return true;
}

bool TunerDriver::Standby() {
  PowerDown();
  // Zeroing the applied settings makes the next Tune reinitialize, unless the standard, country
  // and mode are all 0.
  applied_country_ = 0;
  applied_standard_ = 0;
  applied_mode_ = 0;
  return true;
}

void TunerDriver::EnterTune(std::uint32_t) {
  DrivePin(kIfPathSelectPin, mode_ == tuner_mode::kDigital);
}

std::uint32_t TunerDriver::ActiveFrontEndType() const {
  // With the second receiver active, the dual-demodulator mode stands in for the digital front-end
  // type.
  return wiring_.SecondReceiverActive != 0 ? board_.DualDemodMode : board_.DigitalFrontEndType;
}

void TunerDriver::DrivePin(std::uint32_t pin, bool high) {
  // Without a GPIO interface no pin is driven; otherwise the pin is made an output before its
  // level is set.
  if (gpio_ == nullptr) return;
  gpio_->SetDirection(pin, true);
  gpio_->SetLevel(pin, high);
}

void TunerDriver::PulseDemodResetA() {
  DemodResetPulse(gpio_, wiring_.DemodResetPinA);
}

void TunerDriver::PulseDemodResetB() {
  DemodResetPulse(gpio_, wiring_.DemodResetPinB);
}

void TunerDriver::PrepareAnalogPath() {
  front_end_.SetMode(kTunerInputMode);
}

bool TunerDriver::SettingsApplied() const {
  return standard_ == applied_standard_ && country_ == applied_country_ && mode_ == applied_mode_;
}

}  // namespace tvb
