// The type-3 COFDM demodulator model: core reset, IF decoding, acquisition and status.
#include "sim/fixed_if_cofdm_demodulator_chip.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/clock.h"
#include "sim/signal_figures.h"

namespace tvb::sim {

namespace {

constexpr std::uint8_t kCorePage = 0;
constexpr std::uint8_t kCoreReset = 4;
constexpr std::uint8_t kSetupPage = 1;
constexpr std::uint8_t kHold = 49;
constexpr std::uint8_t kIfWord = 50;
constexpr std::uint8_t kStartPage = 4;
constexpr std::uint8_t kStart = 80;
constexpr std::uint8_t kFirstStatusPage = 5;
constexpr std::uint8_t kFigurePage = 8;
constexpr std::uint8_t kFigure = 62;  // and 63
constexpr std::uint8_t kStatusPage = 9;
constexpr std::uint8_t kStatus = 45;  // and 46
constexpr std::uint32_t kNotLocked = 0x8000;
constexpr double kIfTolerance = 50'000.0;
constexpr double kFigureFloor = 10.0;  // dB of SNR at figure 0
constexpr double kFigurePerDb = 4.0;
constexpr double kLargestFigure = 150.0;

}  // namespace

// The chip has 10 pages; page 5 and the pages after it are read-only status, and multi-byte values
// are read least significant byte first.
FixedIfCofdmDemodulatorChip::FixedIfCofdmDemodulatorChip(const Reception& reception,
                                                         DemodulatedStream& output)
    : PagedRegisterChip(reception, output, 10, kFirstStatusPage,
                        ByteOrder::kLeastSignificantFirst) {}

void FixedIfCofdmDemodulatorChip::Written(std::uint8_t page, std::uint8_t reg) {
  // Writing the core reset with bit 0 clear drops any lock at once.
  if (page == kCorePage && reg == kCoreReset && Bits(page, reg, 0, 0) == 0) output().Unlock();
  // Only a write that sets bit 7 starts an acquisition; writing 0 there does nothing.
  if (page == kStartPage && reg == kStart && Bits(page, reg, 7, 7) == 1) StartAcquisition();
}

void FixedIfCofdmDemodulatorChip::StartAcquisition() {
  // Every start first drops an earlier lock, so an acquisition that gives up on any check below
  // leaves the chip unlocked.
  output().Unlock();
  if (Bits(kCorePage, kCoreReset, 0, 0) == 0 || Bits(kSetupPage, kHold, 1, 1) != 0) return;
  // The 10-bit word sets the IF. Word 927 gives 97 / 1024 × 48 MHz = 4,546,875 Hz, which is 23,125
  // Hz from 4.57 MHz and within tolerance.
  const double if_hz = (1024.0 - Bits(kSetupPage, kIfWord, 9, 0)) / 1024.0 * kClockHz;
  if (std::abs(if_hz - kTunerIfHz) > kIfTolerance) return;
  const std::optional<Multiplex> multiplex = reception().ReceivedMultiplex(Delivery::kDvbT);
  if (!multiplex || ReceivedSnr(*multiplex) < kThreshold) return;
  // The lock takes effect kLockMs after now, and LockedAt reports nothing until then.
  output().Lock(*multiplex, Clock::Now() + kLockMs * kTicksPerMs);
}

std::optional<std::uint8_t> FixedIfCofdmDemodulatorChip::Status(std::uint8_t page,
                                                                std::uint8_t reg) {
  const bool figure = page == kFigurePage && (reg == kFigure || reg == kFigure + 1);
  const bool status = page == kStatusPage && (reg == kStatus || reg == kStatus + 1);
  // Every register other than the figure pair and the status pair yields nullopt.
  if (!figure && !status) return std::nullopt;
  const std::optional<Multiplex> locked = output().LockedAt(Clock::Now());
  // The status word is 0 while locked and 0x8000 otherwise; reg - kStatus picks its byte 0 or 1.
  if (status) return ByteOf(locked ? 0 : kNotLocked, reg - kStatus, 2);
  std::uint32_t value = 0;
  if (locked) {
    // For example, 30 dB gives (30 - 10) × 4 = 80, 60 dB clamps to 150, and anything below 10 dB
    // gives 0.
    const double scaled = (ReceivedSnr(*locked) - kFigureFloor) * kFigurePerDb;
    value = static_cast<std::uint32_t>(std::lround(std::clamp(scaled, 0.0, kLargestFigure)));
  }
  return ByteOf(value, reg - kFigure, 2);
}

}  // namespace tvb::sim
