// Change sets and node properties on the tuner filter.
#include "cli/digital_tuner.h"

#include <array>

#include "platform/kernel/clock.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

constexpr std::uint32_t kHertzPerKilohertz = 1000;
constexpr std::int64_t kLockPollMs = 50;

}  // namespace

NTSTATUS DigitalTuner::Tune(const Request& request) {
  NTSTATUS status = ChangeSet(bda::kStartChanges);
  if (!NT_SUCCESS(status)) return status;
  // The driver multiplies in 32 bits: kHz keeps every TV frequency in range and exact.
  const bool kilohertz = request.frequency % kHertzPerKilohertz == 0;
  status = SetNode(bda::kPropsetFrequencyFilter, bda::kMultiplier, bda::kTunerNode,
                   kilohertz ? kHertzPerKilohertz : 1);
  if (NT_SUCCESS(status)) {
    status = SetNode(bda::kPropsetFrequencyFilter, bda::kFrequency, bda::kTunerNode,
                     kilohertz ? request.frequency / kHertzPerKilohertz : request.frequency);
  }
  if (NT_SUCCESS(status)) {
    status = SetNode(bda::kPropsetFrequencyFilter, bda::kBandwidth, bda::kTunerNode,
                     request.bandwidth_mhz);
  }
  if (NT_SUCCESS(status) && request.modulation != bda::kModulationNotSet) {
    status = SetNode(bda::kPropsetDigitalDemodulator, bda::kModulationType, bda::kDemodulatorNode,
                     static_cast<std::uint32_t>(request.modulation));
  }
  if (!NT_SUCCESS(status)) return status;
  return ChangeSet(bda::kCommitChanges);
}

bool DigitalTuner::WaitForLock(std::int64_t bound_ms) {
  for (std::int64_t waited = 0;; waited += kLockPollMs) {
    bool locked = false;
    if (NT_SUCCESS(ReadLocked(&locked)) && locked) return true;
    if (waited >= bound_ms) return false;
    Clock::Delay(Timeout::RelativeMs(kLockPollMs));
  }
}

NTSTATUS DigitalTuner::ReadLocked(bool* locked) {
  std::uint32_t value = 0;
  const NTSTATUS status =
      GetNode(bda::kPropsetSignalStats, bda::kSignalLocked, bda::kDemodulatorNode, &value);
  *locked = value != 0;
  return status;
}

NTSTATUS DigitalTuner::ReadSignal(Signal* signal) {
  std::uint32_t present = 0;
  NTSTATUS status = GetNode(bda::kPropsetSignalStats, bda::kSignalStrength, bda::kDemodulatorNode,
                            &signal->strength);
  if (NT_SUCCESS(status)) {
    status = GetNode(bda::kPropsetSignalStats, bda::kSignalQuality, bda::kDemodulatorNode,
                     &signal->quality);
  }
  if (NT_SUCCESS(status)) {
    status =
        GetNode(bda::kPropsetSignalStats, bda::kSignalPresent, bda::kDemodulatorNode, &present);
  }
  if (NT_SUCCESS(status)) status = ReadLocked(&signal->locked);
  signal->present = present != 0;
  return status;
}

NTSTATUS DigitalTuner::ReadModulation(std::int32_t* modulation) {
  std::uint32_t value = 0;
  const NTSTATUS status =
      GetNode(bda::kPropsetDigitalDemodulator, bda::kModulationType, bda::kDemodulatorNode, &value);
  if (NT_SUCCESS(status)) *modulation = static_cast<std::int32_t>(value);
  return status;
}

NTSTATUS DigitalTuner::Close() {
  if (!filter_) return STATUS_SUCCESS;
  const NTSTATUS status = filter_->Close();
  filter_.reset();
  return status;
}

NTSTATUS DigitalTuner::ChangeSet(std::uint32_t method) {
  const std::vector<std::uint8_t> request =
      ks::RequestBytes(bda::kMethodsetChangeSync, method, ks::KSMETHOD_TYPE_NONE);
  std::size_t returned = 0;
  return filter_->Method(request, {}, &returned);
}

NTSTATUS DigitalTuner::SetNode(const ks::Guid& set, std::uint32_t id, std::uint32_t node,
                               std::uint32_t value) {
  const std::vector<std::uint8_t> request =
      ks::NodeRequestBytes(set, id, ks::KSPROPERTY_TYPE_SET, node);
  std::array<std::uint8_t, 4> data{};
  ks::StoreLe32(data, 0, value);
  std::size_t returned = 0;
  return filter_->Property(request, data, &returned);
}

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
