// The digital TV tuner filter's tuning.
#include "bda/digital_tune_state.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "bridge/sleep_ms.h"
#include "demod/demod_driver.h"
#include "platform/bda/bda_guids.h"
#include "platform/bda/broadcast_library.h"
#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

using bda::BDA_MOD_256QAM;
using bda::BDA_MOD_64QAM;
using bda::BDA_MOD_8VSB;
using bda::BDA_MOD_NOT_DEFINED;
using bda::BDA_MOD_NOT_SET;

// The USB configuration input type of digital reception, on revision-0 bridges.
constexpr std::int32_t kDigitalInputType = 11;
// Written only on kDemodGpioBoardType boards, just before the transport-stream mode, when the
// bridge is not a revision-0 USB one.
constexpr std::uint32_t kBasebandStreamMode = 48;
// Symbol rates below this are scaled by 1000: a request of 6900 becomes 6,900,000, while 6,900,000
// stays as it is.
constexpr std::uint32_t kKiloSymbolsBelow = 1'000'000;

// The UHF broadcast raster: 6 MHz channels from the picture carrier of channel 14, 471.25
// MHz; a frequency within 600 kHz below the next carrier or 600 Hz above one counts as on it.
constexpr std::uint32_t kUhfRasterStart = 471'250'000;
constexpr std::uint32_t kUhfChannelSpacing = 6'000'000;
constexpr std::uint32_t kUhfBelowNextCarrier = 5'400'000;
constexpr std::uint32_t kUhfAboveCarrier = 600;

bool OnUhfRaster(std::uint32_t frequency) {
  if (frequency < kUhfRasterStart) return false;
  // Worked: 477,250,000 gives offset 0 and counts as on the raster; 476,900,000 gives 5,650,000,
  // above 5,400,000, and counts too; 474,000,000 gives 2,750,000 and does not. Frequencies below
  // the start are never on it.
  const std::uint32_t offset = (frequency - kUhfRasterStart) % kUhfChannelSpacing;
  return offset > kUhfBelowNextCarrier || offset < kUhfAboveCarrier;
}

// These are the types SearchAtsc has cases for; type 5 takes the DVB path here although the
// factory gives it two tuner filters.
bool IsAtscFrontEnd(std::uint32_t type) {
  return type == 1 || type == 4 || type == 6;
}

bool IsDvbFrontEnd(std::uint32_t type) {
  return type == 2 || type == 3 || type == 5;
}

// The second receiver's quality as a percentage of its demodulator's figure.
std::uint32_t SecondReceiverQuality(std::uint32_t figure) {
  // Worked: a figure of 22 gives 90, 16 gives 80, 5 gives 20, and 0, which is also what
  // QualityOrZero returns before a tune, gives 0.
  if (figure > 24) return 100;
  if (figure > 20) return 90;
  if (figure > 15) return 80;
  if (figure > 0) return 20;
  return 0;
}

}  // namespace

DigitalTuneState::DigitalTuneState(DigitalTv& device, Receiver receiver,
                                   std::uint32_t demod_gpio_pin)
    : device_(device), receiver_(receiver), demod_gpio_pin_(demod_gpio_pin) {}

void DigitalTuneState::RequestFrequency(std::uint32_t value) {
  // A request equal to the applied value leaves the pending value and flag alone; StartChanges has
  // already copied the applied values into the pending ones, so the commit still carries it.
  if (value == frequency_) return;
  pending_frequency_ = value;
  changes_pending_ = 1;
}

void DigitalTuneState::RequestMultiplier(std::uint32_t value) {
  if (value == multiplier_) return;
  pending_multiplier_ = value;
  changes_pending_ = 1;
}

void DigitalTuneState::RequestBandwidth(std::uint32_t value) {
  if (value == bandwidth_) return;
  pending_bandwidth_ = value;
  changes_pending_ = 1;
}

void DigitalTuneState::RequestModulation(std::int32_t value) {
  // Unlike the other requests this is not compared with the applied modulation, so naming the
  // current modulation again still marks a change and forces a retune.
  if (value == BDA_MOD_NOT_SET) return;
  pending_modulation_ = value;
  changes_pending_ = 1;
}

void DigitalTuneState::RequestSymbolRate(std::uint32_t value) {
  // This sets no pending flag; the rate reaches the hardware with the next ApplyPending that
  // another change or a lost lock brings about.
  pending_symbol_rate_ = value < kKiloSymbolsBelow ? value * 1000 : value;
}

DemodDriver* DigitalTuneState::Demodulator() const {
  // Null when the device has no driver for that receiver; every caller checks, and tuning then
  // fails while the statistics read 0.
  return receiver_ == Receiver::kPrimary ? device_.Demods.Primary.get()
                                         : device_.Demods.Second.get();
}

std::uint32_t DigitalTuneState::DemodulatorFrontEndType() const {
  // The second receiver's front-end type is DualDemodMode itself, so a second receiver in mode 5
  // keeps its modulation across change sets like a type-5 primary.
  return receiver_ == Receiver::kPrimary ? device_.Board.DigitalFrontEndType
                                         : device_.Board.DualDemodMode;
}

void DigitalTuneState::SetDemodGpio(bool level) {
  // Only board type 9 with GPIO pins has the pin; elsewhere this does nothing. It goes low on open
  // and high again at close.
  if (device_.Board.BoardType != kDemodGpioBoardType || !device_.I2c.GpioPins) return;
  device_.I2c.GpioPins->SetLevel(demod_gpio_pin_, level);
}

void DigitalTuneState::NotifyFilterOpened(DemodDriver& demod) {
  // The pin goes low before the demodulator is told, and that call, like every driver call here,
  // is made under DeviceMutex.
  SetDemodGpio(false);
  std::lock_guard guard(device_.DeviceMutex);
  demod.FilterStateChanged();
}

void DigitalTuneState::EnterDigitalMode(std::unique_lock<Mutex>& power) {
  device_.TuningHooks.SetTunerProgrammingBit(true);
  // Revision-0 bridges switch to digital by USB configuration; the others by stream mode, with the
  // baseband mode written first on the GPIO board type.
  if (device_.Usb.UsbTransport && device_.Usb.UsbTransport->RevisionWord().value() == 0) {
    // The configuration change takes PowerMutex itself, around each stream it suspends.
    power.unlock();
    device_.Streams.SelectConfigurationForInput(kDigitalInputType);
    power.lock();
  } else {
    if (device_.Board.BoardType == kDemodGpioBoardType) {
      device_.StreamHooks.SetStreamMode(kBasebandStreamMode);
    }
    device_.StreamHooks.SetStreamMode(kTransportStreamMode);
  }
  // Notifying here and clearing DigitalFilterOpened spares CommitChanges a second notification;
  // without a demodulator the flag stays set.
  if (DemodDriver* demod = Demodulator()) {
    NotifyFilterOpened(*demod);
    device_.DigitalFilterOpened = 0;
  }
}

NTSTATUS DigitalTuneState::StartChanges(ks::Filter& filter) {
  std::unique_lock power(device_.PowerMutex);
  // Digital mode is entered again whenever the tuner is not marked active (after a close, or
  // before the first tune) or the stream mode is no longer transport stream.
  if (device_.DigitalTunerActive != 1 || device_.StreamHooks.StreamMode() != kTransportStreamMode) {
    EnterDigitalMode(power);
  }
  // A power-up or a return to the transport-stream mode lost what the tuner held.
  if (device_.TuneStateStale != 0) {
    // Frequency and bandwidth go to 0 and the multiplier to 1, so the statistics read 0 and the
    // next commit sees a difference and retunes.
    device_.TuneStateStale = 0;
    frequency_ = 0;
    bandwidth_ = 0;
    pending_frequency_ = 0;
    pending_bandwidth_ = 0;
    tuned_ = 0;
    changes_pending_ = 0;
    multiplier_ = 1;
    pending_multiplier_ = 1;
  }
  const NTSTATUS status = bda::StartChanges(filter);
  if (!NT_SUCCESS(status)) return status;
  // With a tune applied, the pending values start from the applied ones, so a change set that only
  // sets the frequency keeps the last multiplier and bandwidth.
  if (frequency_ != 0) {
    pending_frequency_ = frequency_.load();
    pending_multiplier_ = multiplier_.load();
    pending_bandwidth_ = bandwidth_.load();
  }
  // DVB-T plus DVB-C boards keep the last modulation and symbol rate across change sets.
  if (DemodulatorFrontEndType() != 5) {
    pending_modulation_ = BDA_MOD_NOT_SET;
    pending_symbol_rate_ = kDefaultSymbolRate;
  }
  // Only requests made after the start count as pending; anything left from an earlier set is
  // dropped.
  changes_pending_ = 0;
  return status;
}

NTSTATUS DigitalTuneState::CommitChanges(ks::Filter& filter) {
  // The power-up wait runs before PowerMutex is taken.
  if (!NT_SUCCESS(device_.StreamHooks.WaitPowerUp())) return STATUS_UNSUCCESSFUL;
  {
    std::lock_guard power(device_.PowerMutex);
    if (device_.DigitalFilterOpened != 0) {
      device_.DigitalFilterOpened = 0;
      if (DemodDriver* demod = Demodulator()) NotifyFilterOpened(*demod);
    }
    // With nothing requested, already tuned and locked, the library commit and the settle delay
    // are both skipped.
    if (changes_pending_ == 0 && tuned_ != 0 && LockedOrZero() != 0) return STATUS_SUCCESS;
    {
      std::lock_guard guard(device_.DeviceMutex);
      // Tells the tuner side which receiver the next tune is for; written under both locks, as
      // digital_tv.h requires.
      device_.SecondReceiverActive = receiver_ == Receiver::kSecond ? 1 : 0;
    }
    if (!ApplyTuning()) return STATUS_UNSUCCESSFUL;
  }
  // The library commit and the settle sleep run after PowerMutex is released, so the 200 ms wait
  // holds no device lock.
  const NTSTATUS status = bda::CommitChanges(filter);
  SleepMs(kCommitSettleMs);
  return status;
}

NTSTATUS DigitalTuneState::GetChangeState(ks::Filter& filter, std::span<std::uint8_t> data,
                                          std::size_t* returned) {
  // A zero-length buffer is a size query: 4 bytes are needed.
  if (data.empty()) {
    *returned = sizeof(std::uint32_t);
    return STATUS_MORE_ENTRIES;
  }
  bda::ChangeState state = bda::ChangeState::kComplete;
  const NTSTATUS status = bda::GetChangeState(filter, &state);
  if (!NT_SUCCESS(status)) return status;
  // Requests set since StartChanges override the library's own state, so the graph sees pending
  // until a commit applies them.
  if (changes_pending_ == 1) state = bda::ChangeState::kPending;
  ks::StoreLe32(data, 0, static_cast<std::uint32_t>(state));
  *returned = sizeof(std::uint32_t);
  return status;
}

bool DigitalTuneState::ApplyTuning() {
  DemodDriver* demod = Demodulator();
  if (demod == nullptr) return false;
  // The symbol rate is not compared; the demodulator must already be opened by this state and the
  // device be in digital tuning.
  const bool unchanged = pending_frequency_ == frequency_ && pending_bandwidth_ == bandwidth_ &&
                         pending_multiplier_ == multiplier_ && demod_opened_ == 1 &&
                         device_.DigitalTunerActive == 1 && pending_modulation_ == modulation_ &&
                         tuned_ == 1;
  // Even with nothing changed, a lost lock leads to a full retune.
  if (unchanged && LockedOrZero() != 0) {
    changes_pending_ = 0;
    return true;
  }
  return ApplyPending(*demod);
}

bool DigitalTuneState::ApplyPending(DemodDriver& demod) {
  changes_pending_ = 0;
  // Pending values become the applied ones before the hardware is touched, so the getters report
  // them right away.
  frequency_ = pending_frequency_.load();
  multiplier_ = pending_multiplier_.load();
  bandwidth_ = pending_bandwidth_.load();
  modulation_ = pending_modulation_.load();
  symbol_rate_ = pending_symbol_rate_.load();
  const std::uint32_t multiplier = multiplier_;
  // A multiplier of 0 or all ones leaves the frequency as given; otherwise, for example, 557,000
  // with 1000 gives 557,000,000.
  const std::uint32_t frequency =
      multiplier == 0 || multiplier == 0xFFFFFFFF ? frequency_.load() : frequency_ * multiplier;

  // The demodulator is opened once per filter state; demod_opened_ is never cleared in this class.
  if (demod_opened_ == 0) {
    std::lock_guard guard(device_.DeviceMutex);
    demod.Open();
    demod_opened_ = 1;
  }
  // Coming from analog use, the analog tuning's frequency is reset so a later analog request tunes
  // again.
  if (device_.DigitalTunerActive == 0 && device_.AnalogTuning) {
    device_.AnalogTuning->ResetFrequency();
  }
  device_.DigitalTunerActive = 1;
  // Without an analog tuning control there is no tuner, and only the demodulator is driven.
  TunerDriver* tuner = device_.AnalogTuning ? device_.AnalogTuning->FindTuner(~0u) : nullptr;
  {
    // The mode and the tune happen in one DeviceMutex hold, so no other driver call comes between
    // them.
    std::lock_guard guard(device_.DeviceMutex);
    if (tuner != nullptr) tuner->SetMode(kTunerModeAtsc);
    TuneByFrontEnd(demod, tuner, frequency);
  }
  tuned_ = 1;
  return true;
}

// Under DeviceMutex.
void DigitalTuneState::TuneByFrontEnd(DemodDriver& demod, TunerDriver* tuner,
                                      std::uint32_t frequency) {
  if (receiver_ == Receiver::kSecond) {
    // The second receiver is tuned only in DualDemodMode 2, the mode in which the factory creates
    // its filter; here the tuner is set before the demodulator's modulation.
    if (device_.Board.DualDemodMode != 2) return;
    if (tuner != nullptr) tuner->Tune(frequency, bandwidth_, 0);
    demod.SetModulation(static_cast<std::uint32_t>(modulation_.load()), symbol_rate_);
    demod.Acquire(frequency, bandwidth_);
    return;
  }
  // Primary receiver: ATSC types search the modulations; DVB types set modulation and symbol rate
  // before the tuner, then acquire; other types leave the hardware alone.
  const std::uint32_t type = device_.Board.DigitalFrontEndType;
  if (IsAtscFrontEnd(type)) {
    SearchAtsc(demod, tuner, frequency);
  } else if (IsDvbFrontEnd(type)) {
    demod.SetModulation(static_cast<std::uint32_t>(modulation_.load()), symbol_rate_);
    if (tuner != nullptr) tuner->Tune(frequency, bandwidth_, 0);
    demod.Acquire(frequency, bandwidth_);
  }
}

// A modulation the application names is tried alone. Otherwise 8-VSB comes first; on the UHF
// broadcast raster nothing else is sent, elsewhere (the VHF channels, cable frequencies) the
// demodulator's cable QAM follows: 256-QAM, the type-4 chip's own constellation search, or
// 64-QAM and then 256-QAM.
void DigitalTuneState::SearchAtsc(DemodDriver& demod, TunerDriver* tuner, std::uint32_t frequency) {
  const std::int32_t modulation = modulation_;
  // A named modulation is tried once, and the search ends whether or not it locks.
  if (modulation == BDA_MOD_8VSB || modulation == BDA_MOD_256QAM || modulation == BDA_MOD_64QAM) {
    TryModulation(demod, tuner, modulation, frequency);
    return;
  }
  // Example: 477,250,000 on the raster gets only 8-VSB; 57,000,000, below the raster start, goes
  // on to cable QAM.
  if (TryModulation(demod, tuner, BDA_MOD_8VSB, frequency)) return;
  if (OnUhfRaster(frequency)) return;
  switch (device_.Board.DigitalFrontEndType) {
    case 1:
      TryModulation(demod, tuner, BDA_MOD_256QAM, frequency);
      break;
    case 4:
      // Type 4 is given BDA_MOD_NOT_DEFINED, leaving the constellation search to its chip.
      TryModulation(demod, tuner, BDA_MOD_NOT_DEFINED, frequency);
      break;
    case 6:
      if (!TryModulation(demod, tuner, BDA_MOD_64QAM, frequency)) {
        TryModulation(demod, tuner, BDA_MOD_256QAM, frequency);
      }
      break;
    default:
      break;
  }
}

bool DigitalTuneState::TryModulation(DemodDriver& demod, TunerDriver* tuner,
                                     std::int32_t modulation, std::uint32_t frequency) {
  // Each attempt reprograms the modulation, retunes the tuner with a zero bandwidth argument,
  // acquires again and reads the lock at once; only a nonzero lock counts as success.
  demod.SetModulation(static_cast<std::uint32_t>(modulation), symbol_rate_);
  if (tuner != nullptr) tuner->Tune(frequency, 0, 0);
  demod.Acquire(frequency, bandwidth_);
  return demod.IsLocked() != 0;
}

std::uint32_t DigitalTuneState::LockedOrZero() {
  // Before any tune the statistics report 0 without touching the demodulator.
  if (tuned_ == 0) return 0;
  DemodDriver* demod = Demodulator();
  if (demod == nullptr) return 0;
  std::lock_guard guard(device_.DeviceMutex);
  return demod->IsLocked();
}

std::uint32_t DigitalTuneState::QualityOrZero() {
  if (tuned_ == 0) return 0;
  DemodDriver* demod = Demodulator();
  if (demod == nullptr) return 0;
  std::lock_guard guard(device_.DeviceMutex);
  return demod->GetSignalQuality();
}

std::int32_t DigitalTuneState::SignalStrength() {
  const std::uint32_t figure = QualityOrZero();
  if (receiver_ == Receiver::kPrimary) return static_cast<std::int32_t>(figure);
  // Worked: a figure of 10 gives 8000, 25 gives -7000, and 0, before a tune, gives 18000.
  return (18 - static_cast<std::int32_t>(figure)) * 1000;
}

std::uint32_t DigitalTuneState::SignalQuality() {
  const std::uint32_t figure = QualityOrZero();
  return receiver_ == Receiver::kPrimary ? figure : SecondReceiverQuality(figure);
}

std::uint32_t DigitalTuneState::SignalLocked() {
  return LockedOrZero();
}

void DigitalTuneState::Close() {
  std::lock_guard power(device_.PowerMutex);
  // Cleared first and in every case, so the next StartChanges enters digital mode again even when
  // the hardware is left untouched here.
  device_.DigitalTunerActive = 0;
  // A device that is not working gets no hardware calls, and the selected analog input is then
  // left as it is.
  if (!device_.Hooks.Working()) return;
  DemodDriver* demod = Demodulator();
  // While a stream still runs, the demodulator, the pin and the tuner stay as they are.
  if (demod != nullptr && device_.Streams.RunningStreams == 0) {
    {
      std::lock_guard guard(device_.DeviceMutex);
      demod->Stop();
    }
    SetDemodGpio(true);
    // The tuner goes to standby only while the stream mode is transport stream.
    if (device_.AnalogTuning && device_.StreamHooks.StreamMode() == kTransportStreamMode) {
      device_.AnalogTuning->TunerStandby();
    }
    device_.TuningHooks.SetTunerProgrammingBit(false);
  }
  // The next analog frequency request tunes the tuner again.
  device_.Analog.SelectedInputType = -1;
}

}  // namespace tvb
