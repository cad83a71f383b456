// The virtual DRX-J: its program memories, patch check and what its standards lock on.
#include "sim/drxj_chip.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "sim/drxj_microcode.h"

namespace tvb::sim {

namespace {

constexpr std::uint32_t kHostProgramBank = 3;
// The patch lives in the host interface's program bank (block 1, bank 3) at word 0x0300, so the
// clock reset that clears that bank also wipes the patch.
constexpr std::uint32_t kPatchAddress = DrxChip::At(1, 3, 0x0300);
constexpr std::uint32_t kPatchWords = 137;
constexpr std::uint16_t kPatchSum = 0x1CBC;
constexpr std::uint32_t kStart = DrxChip::At(4, 2, 8);
// Channel register offsets in bank 2.
constexpr std::size_t kStandard = 0;
constexpr std::size_t kIntermediateFrequency = 3;
constexpr std::size_t kConstellation = 5;

constexpr std::uint16_t kStandardVsb = 1;
constexpr std::uint16_t kStandardAnnexB = 9;
constexpr std::uint16_t kBoardIfKhz = 4000;  // where the board's tuner puts a digital channel

// What each delivery needs above the noise to lock, in dB, and the constellation it reports.
struct DeliveryNeeds {
  Delivery delivery;
  std::int32_t snr;
  std::uint16_t constellation;
};
constexpr std::array<DeliveryNeeds, 3> kNeeds = {
    {{Delivery::kVsb8, 15, 8}, {Delivery::kQam64, 22, 64}, {Delivery::kQam256, 28, 256}}};
constexpr std::array<Delivery, 3> kCarriers = {Delivery::kVsb8, Delivery::kQam64,
                                               Delivery::kQam256};

// The result of find_if is dereferenced without a check, so the delivery passed in must be one
// listed in kNeeds; LockingOn only passes 8-VSB, 64-QAM or 256-QAM.
const DeliveryNeeds& NeedsOf(Delivery delivery) {
  return *std::find_if(kNeeds.begin(), kNeeds.end(),
                       [&](const DeliveryNeeds& needs) { return needs.delivery == delivery; });
}

}  // namespace

DrxjChip::DrxjChip(Receiver receiver, DemodulatedStream* output)
    : DrxChip(std::move(receiver), output, kIdentity, kStart, DrxjMicrocode::Program()) {}

DrxjChip::DrxjChip(const Reception& reception, DemodulatedStream* output)
    : DrxjChip([&reception](Delivery delivery) { return reception.ReceivedMultiplex(delivery); },
               output) {}

bool DrxjChip::IsProgramMemory(std::uint32_t address) const {
  return BlockOf(address) == 2 && BankOf(address) >= 1 && BankOf(address) <= 3;
}

bool DrxjChip::ClearedByReset(std::uint32_t address) const {
  // Besides the sequencer's memory, the reset also clears the host program bank, so
  // ExtraProgramIntact fails after a reset until the patch is written again.
  return IsProgramMemory(address) || (BlockOf(address) == 1 && BankOf(address) == kHostProgramBank);
}

bool DrxjChip::ExtraProgramIntact() const {
  std::uint16_t sum = 0;
  // The cast keeps the sum modulo 65536, so the 137 words pass when their total, with carries
  // above 16 bits dropped, is 0x1CBC; every unwritten word reads as whatever Stored returns.
  for (std::uint32_t i = 0; i < kPatchWords; ++i) {
    sum = static_cast<std::uint16_t>(sum + Stored(kPatchAddress + i));
  }
  return sum == kPatchSum;
}

std::int64_t DrxjChip::LockTimeOf(const Channel& channel) const {
  // Any standard value other than 1, including unknown ones, takes the QAM lock time.
  return channel[kStandard] == kStandardVsb ? kVsbLockTime : kQamLockTime;
}

std::optional<DrxChip::Locking> DrxjChip::LockingOn(const Channel& channel) const {
  if (channel[kIntermediateFrequency] != kBoardIfKhz) return std::nullopt;
  std::vector<Delivery> wanted;
  if (channel[kStandard] == kStandardVsb) {
    wanted = {Delivery::kVsb8};
  } else if (channel[kStandard] == kStandardAnnexB) {
    if (channel[kConstellation] != 64) wanted.push_back(Delivery::kQam256);
    if (channel[kConstellation] != 256) wanted.push_back(Delivery::kQam64);
  }
  for (Delivery delivery : wanted) {
    std::optional<Multiplex> multiplex = Receive(delivery);
    // A delivery the receiver does not bring is skipped, but the first one it does bring decides
    // the outcome. For example, on auto with a 256-QAM multiplex at 25 dB, which is below the 28
    // dB it needs, the chip fails without trying 64-QAM.
    if (!multiplex) continue;
    const DeliveryNeeds& needs = NeedsOf(delivery);
    const std::int32_t snr = SnrOf(*multiplex);
    if (snr < needs.snr) return std::nullopt;
    return Locking{std::move(*multiplex), snr, needs.constellation};
  }
  return std::nullopt;
}

std::span<const Delivery> DrxjChip::Carriers() const {
  return kCarriers;
}

}  // namespace tvb::sim
