// The tuner lookup and the frequency change.
#include "tuners/analog_tuning_base.h"

#include <mutex>
#include <string>

#include "bridge/sleep_ms.h"
#include "decoders/country_table.h"
#include "platform/kernel/diagnostics.h"

namespace tvb {

namespace {

// "TunerI2CMaster" 3: the tuner sits behind I2C port 1, whose path the power register's bit 0
// opens.
constexpr std::uint8_t kTunerOnPort1 = 3;
// The audio processor restarted for a new sound standard needs this long before it is heard.
constexpr std::uint32_t kAudioRestartMs = 100;

}  // namespace

AnalogTuningBase::TunerPortBracket::TunerPortBracket(const AnalogTuningBase& control)
    : hooks_(control.board().TunerI2CMaster == kTunerOnPort1 ? &control.hooks() : nullptr) {
  if (hooks_ != nullptr) hooks_->SetTunerProgrammingBit(true);
}

AnalogTuningBase::TunerPortBracket::~TunerPortBracket() {
  if (hooks_ != nullptr) hooks_->SetTunerProgrammingBit(false);
}

AnalogTuningBase::AnalogTuningBase(AnalogCore& analog, const BoardFacts& board, Mutex& device_mutex,
                                   Mutex& power_mutex, TuningControlHooks& hooks)
    : analog_(analog),
      board_(board),
      device_mutex_(device_mutex),
      power_mutex_(power_mutex),
      hooks_(hooks) {}

AnalogTuningBase::~AnalogTuningBase() {
  std::lock_guard guard(device_mutex_);
  tuner_.reset();
}

NTSTATUS AnalogTuningBase::SetFrequency(std::uint32_t frequency, std::uint32_t country,
                                        std::uint32_t flags) {
  return ChangeFrequency(frequency, country, flags);
}

TunerDriver* AnalogTuningBase::FindTuner(std::uint32_t mode_mask) {
  if (mode_mask == 0) mode_mask = mode_;
  std::lock_guard guard(device_mutex_);
  if (!tuner_ || (tuner_->GetSupportedModes() & mode_mask) == 0) return nullptr;
  return tuner_.get();
}

void AnalogTuningBase::ExpectPowerMutexHeld(const char* operation) const {
  if (kChecksEnabled && !hooks_.StartRunning() && !power_mutex_.HeldByCaller()) {
    Diagnostics::Report(ViolationKind::kLockOrder,
                        std::string(operation) + " called without PowerMutex held");
  }
}

// The picture is blanked and the encoder muted while the tuner moves, and the sound follows the
// picture: a crossbar with its audio switched off gets the tuner's audio routed.
void AnalogTuningBase::BeforeTuning() {
  if (analog_.VideoDecoder) analog_.VideoDecoder->BlankOutput();
  hooks_.MuteForTuning();
  hooks_.RouteTunerAudioWhenOff();
}

void AnalogTuningBase::AfterTuning() {
  if (analog_.VideoDecoder) {
    analog_.VideoDecoder->SetDetectionBits(true, true);
    analog_.VideoDecoder->RestoreOutput();
  }
  if (analog_.AudioDecoder && analog_.AudioDecoder->RestartPending()) {
    analog_.AudioDecoder->RestartAfterChannelChange();
    SleepMs(kAudioRestartMs);
  }
  hooks_.UnmuteAfterTuning();
}

NTSTATUS AnalogTuningBase::ChangeFrequency(std::uint32_t frequency, std::uint32_t country,
                                           std::uint32_t flags) {
  ExpectPowerMutexHeld("ChangeFrequency");
  if (frequency == 0) return STATUS_SUCCESS;
  if (country != country_ && country != kNoCountry) SetCountry(country);
  if (country == kNoCountry || !analog_.VideoDecoder) return STATUS_UNSUCCESSFUL;
  const std::optional<CountryStandards> standards = LookUpCountry(country);
  if (!standards) return STATUS_UNSUCCESSFUL;
  std::uint32_t standard = analog_.VideoDecoder->Standard();
  if (standards->video_standard != standard) {
    SetCountry(country);
    standard = analog_.VideoDecoder->Standard();
  }
  TunerDriver* tuner = FindTuner(0);
  if (tuner == nullptr) return STATUS_UNSUCCESSFUL;

  tuning_active_ = true;
  BeforeTuning();
  {
    std::lock_guard guard(device_mutex_);
    const TunerPortBracket bracket(*this);
    if (use_pll_strategy_ != 0) {
      tuner->Tune(frequency, standard, flags);
    } else {
      if (analog_.DifDemodulator) analog_.DifDemodulator->RestartAfterTuning();
      tuner->TuneIndirect(&frequency, standard, flags);
    }
  }
  frequency_ = frequency;
  tuning_flags_ = flags;
  // The application tunes the PLL itself on that path and the decoder's lock detection is
  // left alone, but the picture and the encoder must not stay blanked and muted.
  if (use_pll_strategy_ != 0) {
    if (analog_.VideoDecoder) analog_.VideoDecoder->RestoreOutput();
    hooks_.UnmuteAfterTuning();
    return STATUS_SUCCESS;
  }
  AfterTuning();
  return STATUS_SUCCESS;
}

}  // namespace tvb
