// The virtual DRX-K: its program memories and what DVB-T and DVB-C lock on.
#include "sim/drxk_chip.h"

#include <array>
#include <utility>

#include "sim/drxk_microcode.h"

namespace tvb::sim {

namespace {

// This is the start register, word 0x000A of block 4 bank 2.
constexpr std::uint32_t kStart = DrxChip::At(4, 2, 0x000A);
// Channel register offsets in bank 2.
constexpr std::size_t kStandard = 0;
constexpr std::size_t kIntermediateFrequency = 3;
constexpr std::size_t kMirror = 4;
constexpr std::size_t kBandwidth = 5;
constexpr std::size_t kConstellation = 6;
constexpr std::size_t kSymbolRateLow = 7;
constexpr std::size_t kSymbolRateHigh = 8;

constexpr std::uint16_t kStandardDvbT = 0;
constexpr std::uint16_t kStandardAnnexA = 8;
constexpr std::uint16_t kBoardIfKhz = 4000;
constexpr std::uint16_t kMirrorNormal = 0;
constexpr std::uint16_t kConstellationAutomatic = 0;

// DVB-T multiplexes are 64-QAM; what each constellation needs above the noise, in dB.
constexpr std::uint16_t kDvbTConstellation = 64;
struct Needs {
  std::uint32_t constellation;
  std::int32_t snr;
};
constexpr std::array<Needs, 5> kNeeds = {{{16, 14}, {32, 17}, {64, 20}, {128, 23}, {256, 26}}};

// A constellation missing from the table, such as 48, falls back to the last entry's 26 dB.
std::int32_t NeededSnr(std::uint32_t constellation) {
  for (const Needs& needs : kNeeds) {
    if (needs.constellation == constellation) return needs.snr;
  }
  return kNeeds.back().snr;
}

constexpr std::array<Delivery, 2> kCarriers = {Delivery::kDvbT, Delivery::kDvbC};

// The COFDM core is block 14, the QAM core block 15, the sequencer block 2.
constexpr std::array<std::uint32_t, 3> kProgramBlocks = {2, 14, 15};

}  // namespace

DrxkChip::DrxkChip(Receiver receiver, DemodulatedStream* output)
    : DrxChip(std::move(receiver), output, kIdentity, kStart, DrxkMicrocode::Program()) {}

DrxkChip::DrxkChip(const Reception& reception, DemodulatedStream* output)
    : DrxkChip([&reception](Delivery delivery) { return reception.ReceivedMultiplex(delivery); },
               output) {}

bool DrxkChip::IsProgramMemory(std::uint32_t address) const {
  const std::uint32_t bank = BankOf(address);
  for (const std::uint32_t block : kProgramBlocks) {
    // Only banks 2 and 3 of the sequencer, COFDM and QAM blocks count. For example, block 14 bank
    // 2 is 14 << 22 | 2 << 16 = 0x3820000.
    if (BlockOf(address) == block && bank >= 2 && bank <= 3) return true;
  }
  return false;
}

std::int64_t DrxkChip::LockTimeOf(const Channel& channel) const {
  // Any standard value other than 0, including unknown ones, takes the DVB-C lock time.
  return channel[kStandard] == kStandardDvbT ? kDvbTLockTime : kDvbCLockTime;
}

std::optional<DrxChip::Locking> DrxkChip::LockingOn(const Channel& channel) const {
  // The mirror register must be non-zero (mirrored or automatic), so a channel set to normal never
  // locks.
  if (channel[kIntermediateFrequency] != kBoardIfKhz || channel[kMirror] == kMirrorNormal) {
    return std::nullopt;
  }
  std::optional<Multiplex> multiplex;
  std::uint16_t constellation = 0;
  if (channel[kStandard] == kStandardDvbT) {
    multiplex = Receive(Delivery::kDvbT);
    // The DVB-T bandwidth register must equal the multiplex's bandwidth in MHz exactly.
    if (!multiplex || multiplex->bandwidth_mhz != channel[kBandwidth]) return std::nullopt;
    constellation = kDvbTConstellation;
  } else if (channel[kStandard] == kStandardAnnexA) {
    multiplex = Receive(Delivery::kDvbC);
    const std::uint32_t symbol_rate =
        static_cast<std::uint32_t>(channel[kSymbolRateHigh]) << 16 | channel[kSymbolRateLow];
    if (!multiplex || multiplex->symbol_rate != symbol_rate) return std::nullopt;
    // A constellation of 0 accepts whatever the multiplex carries. The constellation reported is
    // always the multiplex's own, and its SNR need follows from it.
    if (channel[kConstellation] != kConstellationAutomatic &&
        channel[kConstellation] != multiplex->constellation) {
      return std::nullopt;
    }
    constellation = static_cast<std::uint16_t>(multiplex->constellation);
  } else {
    return std::nullopt;
  }
  const std::int32_t snr = SnrOf(*multiplex);
  if (snr < NeededSnr(constellation)) return std::nullopt;
  return Locking{std::move(*multiplex), snr, constellation};
}

std::span<const Delivery> DrxkChip::Carriers() const {
  return kCarriers;
}

}  // namespace tvb::sim
