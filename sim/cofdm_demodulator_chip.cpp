// The type-2 COFDM demodulator model: bandwidth and IF decoding, acquisition and status.
#include "sim/cofdm_demodulator_chip.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/clock.h"
#include "sim/signal_figures.h"

namespace tvb::sim {

namespace {

constexpr std::uint8_t kControlPage = 0;
constexpr std::uint8_t kStartRegister = 7;
constexpr std::uint8_t kSetupPage = 1;
constexpr std::uint8_t kSoftResetRegister = 1;
constexpr std::uint8_t kSoftResetBit = 0x04;
constexpr std::uint8_t kStatusPage = 3;
constexpr std::uint8_t kErrorFigure = 78;  // and 79
constexpr std::uint8_t kState = 81;

constexpr std::uint32_t kIdle = 0;
constexpr std::uint32_t kSearching = 2;
constexpr std::uint32_t kLocked = 11;
constexpr std::uint32_t kNoFigure = 0xFFFF;

// How close a word must come to a bandwidth's, and the IF to the tuner's.
constexpr double kWordTolerance = 0.001;
constexpr double kIfTolerance = 50'000.0;

// The tolerance is relative: 0.1% of the expected value.
bool Near(double value, double expected) {
  return std::abs(value - expected) <= expected * kWordTolerance;
}

}  // namespace

CofdmDemodulatorChip::CofdmDemodulatorChip(const Reception& reception, DemodulatedStream& output)
    : PagedRegisterChip(reception, output, 4, kStatusPage, ByteOrder::kMostSignificantFirst) {}

// Reads the registers without taking the lock; outside callers use ProgrammedBandwidth, which
// wraps it in WithLock.
std::optional<std::uint32_t> CofdmDemodulatorChip::BandwidthLocked() const {
  const double ratio = Bits(kSetupPage, 159, 27, 2);
  const double rate_word = Bits(kSetupPage, 157, 23, 4);
  for (const std::uint32_t mhz : {6u, 7u, 8u}) {
    // For 8 MHz the sample rate is 9.142857 MHz, so the expected ratio is 3.15 x 2^22, about
    // 13,212,058, and the expected word is 2^20 x 43/63, about 715,695.
    const double sample_rate = mhz * 8e6 / 7.0;
    const double expected_ratio = kClockHz * std::ldexp(1.0, 22) / sample_rate;
    const double expected_word = std::ldexp(1.0, 20) * (1.0 - sample_rate / kClockHz);
    // Both words must match the same bandwidth; the first of 6, 7 and 8 that does wins.
    if (Near(ratio, expected_ratio) && Near(rate_word, expected_word)) return mhz;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> CofdmDemodulatorChip::ProgrammedBandwidth() const {
  return WithLock([this] { return BandwidthLocked(); });
}

bool CofdmDemodulatorChip::IfMatches() const {
  const double word = Bits(kSetupPage, 25, 21, 0);
  // Inverts the IF word; a result within 50 kHz of 4.57 MHz is accepted.
  const double if_hz = (std::ldexp(1.0, 22) - word) / std::ldexp(1.0, 22) * kClockHz;
  return std::abs(if_hz - kTunerIfHz) <= kIfTolerance;
}

void CofdmDemodulatorChip::Written(std::uint8_t page, std::uint8_t reg) {
  // A set reset bit drops the started flag and the lock, so the state reads idle.
  if (page == kSetupPage && reg == kSoftResetRegister && (Stored(page, reg) & kSoftResetBit) != 0) {
    started_ = false;
    output().Unlock();
  }
  // Only the value 01 in bits 7-6 starts an acquisition.
  if (page == kControlPage && reg == kStartRegister && Bits(page, reg, 7, 6) == 1) {
    StartAcquisition();
  }
}

void CofdmDemodulatorChip::StartAcquisition() {
  // Unlocking first means a failed check leaves the chip started but unlocked, so it reports
  // searching.
  output().Unlock();
  started_ = true;
  const std::optional<std::uint32_t> bandwidth = BandwidthLocked();
  if (!bandwidth || !IfMatches()) return;
  const std::optional<Multiplex> multiplex = reception().ReceivedMultiplex(Delivery::kDvbT);
  if (!multiplex || multiplex->bandwidth_mhz != *bandwidth ||
      ReceivedSnr(*multiplex) < kThreshold) {
    return;
  }
  // The lock is handed its effective time, kLockMs converted to clock ticks ahead of now.
  output().Lock(*multiplex, Clock::Now() + kLockMs * kTicksPerMs);
}

std::optional<std::uint8_t> CofdmDemodulatorChip::Status(std::uint8_t page, std::uint8_t reg) {
  if (page != kStatusPage) return std::nullopt;
  const std::optional<Multiplex> locked = output().LockedAt(Clock::Now());
  if (reg == kState) {
    const std::uint32_t state = locked ? kLocked : started_ ? kSearching : kIdle;
    // The state sits in bits 6-3: locked reads 11 << 3 = 0x58.
    return static_cast<std::uint8_t>(state << 3);
  }
  if (reg != kErrorFigure && reg != kErrorFigure + 1) return std::nullopt;
  std::uint32_t figure = kNoFigure;
  if (locked) {
    // At 16 dB log2 is 13 (figure 8192); at 20 dB it is 11 (2048); from 42 dB up it clamps to 0,
    // giving 1.
    const double log2 = 13.0 - (ReceivedSnr(*locked) - kThreshold) / 2.0;
    figure = static_cast<std::uint32_t>(std::lround(std::exp2(std::max(log2, 0.0))));
  }
  // `reg - kErrorFigure` selects byte 0 or 1 of the two-byte figure.
  return ByteOf(figure, reg - kErrorFigure, 2);
}

}  // namespace tvb::sim
