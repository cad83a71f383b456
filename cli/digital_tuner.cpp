// Change sets and node properties on the tuner filter.
#include "cli/digital_tuner.h"

#include <array>

#include "platform/kernel/clock.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// Divisor for frequencies that are whole kilohertz: 557,000,000 Hz goes to the driver as
// multiplier 1000 and frequency 557,000, while 557,000,500 Hz goes as multiplier 1 and the hertz
// value.
constexpr std::uint32_t kHertzPerKilohertz = 1000;
// Lock is read at waited = 0, 50, 100, ... ms, so a bound of 1000 ms gives 21 reads and 20 delays.
constexpr std::int64_t kLockPollMs = 50;

}  // namespace

// Each property is set only if every step before it succeeded; the first failing status is
// returned and the commit is then not sent.
NTSTATUS DigitalTuner::Tune(const Request& request) {
  NTSTATUS status = ChangeSet(bda::KSMETHOD_BDA_START_CHANGES);
  if (!NT_SUCCESS(status)) return status;
  // The driver multiplies in 32 bits: kHz keeps every TV frequency in range and exact.
  const bool kilohertz = request.frequency % kHertzPerKilohertz == 0;
  // The multiplier is set before the frequency so that the frequency is read in the unit just
  // chosen.
  status = SetNode(bda::KSPROPSETID_BdaFrequencyFilter,
                   bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, kBdaTunerNode,
                   kilohertz ? kHertzPerKilohertz : 1);
  if (NT_SUCCESS(status)) {
    status = SetNode(bda::KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                     kBdaTunerNode,
                     kilohertz ? request.frequency / kHertzPerKilohertz : request.frequency);
  }
  if (NT_SUCCESS(status)) {
    // Bandwidth is always sent; a Request left at its default carries 6 MHz.
    status = SetNode(bda::KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_BANDWIDTH,
                     kBdaTunerNode, request.bandwidth_mhz);
  }
  // A request left at BDA_MOD_NOT_SET does not touch the demodulator's modulation, so the driver's
  // own choice stands.
  if (NT_SUCCESS(status) && request.modulation != bda::BDA_MOD_NOT_SET) {
    status = SetNode(bda::KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_MODULATION_TYPE,
                     kBdaDemodulatorNode, static_cast<std::uint32_t>(request.modulation));
  }
  // Only requests with a symbol rate (DVB-C) set it; zero means the property is not sent at all.
  if (NT_SUCCESS(status) && request.symbol_rate != 0) {
    status = SetNode(bda::KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_SYMBOL_RATE,
                     kBdaDemodulatorNode, request.symbol_rate);
  }
  if (!NT_SUCCESS(status)) return status;
  return ChangeSet(bda::KSMETHOD_BDA_COMMIT_CHANGES);
}

// A failed lock read counts as not locked and polling goes on. The lock is read once more when the
// bound is reached, so a bound of 0 still gives one read and no delay.
bool DigitalTuner::WaitForLock(std::int64_t bound_ms) {
  for (std::int64_t waited = 0;; waited += kLockPollMs) {
    bool locked = false;
    if (NT_SUCCESS(ReadLocked(&locked)) && locked) return true;
    if (waited >= bound_ms) return false;
    Clock::Delay(Timeout::RelativeMs(kLockPollMs));
  }
}

// `*locked` is written even when the read fails, and is then false because `value` stays 0.
NTSTATUS DigitalTuner::ReadLocked(bool* locked) {
  std::uint32_t value = 0;
  const NTSTATUS status = GetNode(bda::KSPROPSETID_BdaSignalStats,
                                  bda::KSPROPERTY_BDA_SIGNAL_LOCKED, kBdaDemodulatorNode, &value);
  *locked = value != 0;
  return status;
}

// Strength, quality, presence and lock are read in that order, and reading stops at the first
// failure. Fields that were not read keep what the caller put there, except `present`, which is
// always written and is false when its read did not succeed.
NTSTATUS DigitalTuner::ReadSignal(Signal* signal) {
  std::uint32_t present = 0;
  NTSTATUS status = GetNode(bda::KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_STRENGTH,
                            kBdaDemodulatorNode, &signal->strength);
  if (NT_SUCCESS(status)) {
    status = GetNode(bda::KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_QUALITY,
                     kBdaDemodulatorNode, &signal->quality);
  }
  if (NT_SUCCESS(status)) {
    status = GetNode(bda::KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_PRESENT,
                     kBdaDemodulatorNode, &present);
  }
  if (NT_SUCCESS(status)) status = ReadLocked(&signal->locked);
  signal->present = present != 0;
  return status;
}

NTSTATUS DigitalTuner::ReadModulation(std::int32_t* modulation) {
  std::uint32_t value = 0;
  const NTSTATUS status = GetNode(bda::KSPROPSETID_BdaDigitalDemodulator,
                                  bda::KSPROPERTY_BDA_MODULATION_TYPE, kBdaDemodulatorNode, &value);
  // On failure `*modulation` is left as it was; the cast back to signed keeps negative
  // ModulationType values intact.
  if (NT_SUCCESS(status)) *modulation = static_cast<std::int32_t>(value);
  return status;
}

// After the first call `filter_` is null, so later calls, including the one from the destructor,
// return success and do nothing.
NTSTATUS DigitalTuner::Close() {
  if (!filter_) return STATUS_SUCCESS;
  const NTSTATUS status = filter_->Close();
  filter_.reset();
  return status;
}

// A data-less method on the change-sync set; Tune brackets its property sets with a start call and
// a commit call.
NTSTATUS DigitalTuner::ChangeSet(std::uint32_t method) {
  const std::vector<std::uint8_t> request =
      ks::RequestBytes(bda::KSMETHODSETID_BdaChangeSync, method, ks::KSMETHOD_TYPE_NONE);
  std::size_t returned = 0;
  return filter_->Method(request, {}, &returned);
}

// Sets one property on one node of the filter, with the value sent as four little-endian bytes.
NTSTATUS DigitalTuner::SetNode(const ks::Guid& set, std::uint32_t id, std::uint32_t node,
                               std::uint32_t value) {
  const std::vector<std::uint8_t> request =
      ks::NodeRequestBytes(set, id, ks::KSPROPERTY_TYPE_SET, node);
  std::array<std::uint8_t, 4> data{};
  ks::StoreLe32(data, 0, value);
  std::size_t returned = 0;
  return filter_->Property(request, data, &returned);
}

// `*value` is written only on success, so a caller's initial value survives a failed read.
NTSTATUS DigitalTuner::GetNode(const ks::Guid& set, std::uint32_t id, std::uint32_t node,
                               std::uint32_t* value) {
  const std::vector<std::uint8_t> request =
      ks::NodeRequestBytes(set, id, ks::KSPROPERTY_TYPE_GET, node);
  std::array<std::uint8_t, 4> data{};
  std::size_t returned = 0;
  const NTSTATUS status = filter_->Property(request, data, &returned);
  if (NT_SUCCESS(status)) *value = ks::LoadLe32(data, 0);
  return status;
}

}  // namespace tvb::cli
