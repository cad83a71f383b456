// What one digital TV tuner filter asks of the tuner and the demodulator: the values that the
// node properties request and those last applied, the change set's start and commit that
// bring them to the hardware (on ATSC boards with a search for the modulation: 8-VSB first,
// then cable QAM, guided by the broadcast channel raster), the close, and the signal
// statistics. The property handlers store plain values without a lock; the start, the commit
// and the close run under PowerMutex, with every tuner and demodulator call under DeviceMutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "bda/digital_tv.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"

namespace tvb {

class DemodDriver;

class DigitalTuneState {
 public:
  // Which receiver a filter drives: the primary one (the 8-VSB, QAM and COFDM tuner filters)
  // or the second receiver of a dual board.
  enum class Receiver { kPrimary, kSecond };

  static constexpr std::uint32_t kTransportStreamMode = 16;
  static constexpr std::uint32_t kDefaultSymbolRate = 6'900'000;
  static constexpr std::uint32_t kDefaultDemodGpioPin = 30;
  // Tuner mode of digital reception.
  static constexpr std::uint32_t kTunerModeAtsc = 16;
  // Boards whose demodulator sits behind a GPIO pin that digital use drives low.
  static constexpr std::uint16_t kDemodGpioBoardType = 9;
  // Time the graph gets after a commit before it asks for lock.
  static constexpr std::uint32_t kCommitSettleMs = 200;

  DigitalTuneState(DigitalTv& device, Receiver receiver, std::uint32_t demod_gpio_pin);
  DigitalTuneState(const DigitalTuneState&) = delete;
  DigitalTuneState& operator=(const DigitalTuneState&) = delete;

  // The node properties: what a get returns and what a set stores.
  std::uint32_t Frequency() const { return frequency_; }
  std::uint32_t Multiplier() const { return multiplier_; }
  std::uint32_t Bandwidth() const { return bandwidth_; }
  std::int32_t Modulation() const { return modulation_; }
  std::uint32_t SymbolRate() const { return symbol_rate_; }
  void RequestFrequency(std::uint32_t value);
  void RequestMultiplier(std::uint32_t value);
  void RequestBandwidth(std::uint32_t value);
  // -1 (not set) is ignored; any other value counts as a change, the applied one included.
  void RequestModulation(std::int32_t value);
  // Values below 1,000,000 are taken as kilo-symbols per second.
  void RequestSymbolRate(std::uint32_t value);
  bool ChangesPending() const { return changes_pending_ != 0; }
  bool Tuned() const { return tuned_ != 0; }

  // The change-sync methods.
  NTSTATUS StartChanges(ks::Filter& filter);
  NTSTATUS CommitChanges(ks::Filter& filter);
  // With no buffer, the size it needs (STATUS_MORE_ENTRIES, 4 in `returned`); else
  // BDA_CHANGES_PENDING while a request differs from what is applied.
  NTSTATUS GetChangeState(ks::Filter& filter, std::span<std::uint8_t> data, std::size_t* returned);

  // The signal statistics; 0 until a tune has been applied.
  std::int32_t SignalStrength();
  std::uint32_t SignalQuality();
  std::uint32_t SignalLocked();

  // The filter's close: the demodulator stops and the tuner sleeps unless a stream runs.
  void Close();

 private:
  DemodDriver* Demodulator() const;
  std::uint32_t DemodulatorFrontEndType() const;
  void SetDemodGpio(bool level);
  // Tells the demodulator, after a filter create, that its filter's state changed.
  void NotifyFilterOpened(DemodDriver& demod);
  // With PowerMutex held through `power`.
  void EnterDigitalMode(std::unique_lock<Mutex>& power);
  bool ApplyTuning();
  // Applies the requested values; false (and nothing changed) without a demodulator.
  bool ApplyPending(DemodDriver& demod);
  void TuneByFrontEnd(DemodDriver& demod, TunerDriver* tuner, std::uint32_t frequency);
  void SearchAtsc(DemodDriver& demod, TunerDriver* tuner, std::uint32_t frequency);
  bool TryModulation(DemodDriver& demod, TunerDriver* tuner, std::int32_t modulation,
                     std::uint32_t frequency);
  std::uint32_t LockedOrZero();
  std::uint32_t QualityOrZero();

  DigitalTv& device_;
  const Receiver receiver_;
  const std::uint32_t demod_gpio_pin_;
  // Plain values, written by the property handlers in the callers' threads.
  std::atomic<std::uint32_t> changes_pending_{0};
  std::atomic<std::uint32_t> frequency_{0};
  std::atomic<std::uint32_t> multiplier_{1};
  std::atomic<std::uint32_t> bandwidth_{0};
  std::atomic<std::uint32_t> pending_frequency_{0};
  std::atomic<std::uint32_t> pending_multiplier_{1};
  std::atomic<std::uint32_t> pending_bandwidth_{0};
  std::atomic<std::uint32_t> demod_opened_{0};
  std::atomic<std::uint32_t> tuned_{0};
  std::atomic<std::int32_t> pending_modulation_{-1};
  std::atomic<std::int32_t> modulation_{23};
  std::atomic<std::uint32_t> pending_symbol_rate_{kDefaultSymbolRate};
  std::atomic<std::uint32_t> symbol_rate_{kDefaultSymbolRate};
};

}  // namespace tvb
