// The type-6 demodulator model: registers, set-up checks, acquisition and error figures.
#include "sim/vsb_qam_demodulator_chip.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/clock.h"
#include "sim/signal_figures.h"

namespace tvb::sim {

namespace {

// Register addresses in the chip's 16-bit address space. Each lies below kRegisters (0x600), so
// Store and Answer index registers_ with them directly.
constexpr std::uint16_t kModulation = 0x000;
constexpr std::uint16_t kControl = 0x002;
constexpr std::uint16_t kStatus = 0x003;
constexpr std::uint16_t kPower = 0x00A;
constexpr std::uint16_t kCarrierWord = 0x106;
constexpr std::uint16_t kQamFigure = 0x11B;
constexpr std::uint16_t kVsbSpectrum = 0x126;
constexpr std::uint16_t kAgcLoop = 0x314;
constexpr std::uint16_t kVsbFigureValid = 0x415;
constexpr std::uint16_t kVsbFigure = 0x417;
constexpr std::uint16_t kQamStatus = 0x50A;
constexpr std::uint16_t kOutput = 0x50E;

// Status byte values and register masks. kOutputEnabled covers bits 0, 3 and 5 of kOutput, and all
// three must be set.
constexpr std::uint8_t kVsbNotLocked = 0x08;
constexpr std::uint8_t kQamLocked = 0x0D;
constexpr std::uint8_t kOutputEnabled = 0x29;
constexpr std::uint8_t kCarrierValid = 0x40;
constexpr std::uint8_t kVsbInverted = 0xF9;
// kCarrierUnit is the step, in Hz, that the carrier word counts in. kIfTolerance is how far the
// decoded IF may stray from kTunerIfHz.
constexpr double kPilotHz = 2'690'559.0;
constexpr double kCarrierUnit = 390'625.0;
constexpr double kIfTolerance = 50'000.0;
// Numerators of the error figures. A figure is its scale divided by the SNR as a power ratio, so
// it falls as the signal improves.
constexpr double kVsbFigureScale = 25'600.0;
constexpr double kQam64FigureScale = 688'128.0;
constexpr double kQam256FigureScale = 696'320.0;

// One selectable modulation: the value of bits 1-0 of the modulation register, the delivery it
// receives, the AGC loop byte it needs, the least SNR it locks with and its lock time.
struct Mode {
  std::uint8_t select;
  Delivery delivery;
  std::uint8_t agc_loop;
  double threshold;
  std::int64_t lock_ms;
};
constexpr Mode kModes[] = {
    {0, Delivery::kQam64, 0xE3, VsbQamDemodulatorChip::kQam64Threshold,
     VsbQamDemodulatorChip::kQamLockMs},
    {1, Delivery::kQam256, 0xE3, VsbQamDemodulatorChip::kQam256Threshold,
     VsbQamDemodulatorChip::kQamLockMs},
    {3, Delivery::kVsb8, 0xE1, VsbQamDemodulatorChip::kVsbThreshold,
     VsbQamDemodulatorChip::kVsbLockMs},
};

// Only bits 1-0 select. A value of 2 matches no entry and yields null, so ProgrammedDelivery
// rejects it.
const Mode* ModeOf(std::uint8_t select) {
  for (const Mode& mode : kModes) {
    if (mode.select == (select & 3)) return &mode;
  }
  return nullptr;
}

// The SNR as a power ratio.
double Ratio(double snr_db) {
  return std::pow(10.0, snr_db / 10.0);
}

}  // namespace

VsbQamDemodulatorChip::VsbQamDemodulatorChip(const Reception& reception, DemodulatedStream& output)
    : reception_(reception), output_(output) {}

// While the reset line is held, the start is refused and the message goes unacknowledged. A write
// start resets the byte count, so the message's first two bytes name a register. A read start
// keeps register_ where the last write left it.
bool VsbQamDemodulatorChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  if (held_) return false;
  if (!read) position_ = 0;
  return true;
}

bool VsbQamDemodulatorChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (const std::uint8_t byte : bytes) {
    if (position_ == 0) {
      // The first two bytes form the address, high byte first. Each later byte is stored and
      // register_ advances, so data lands in consecutive registers and a later read begins after
      // the last register written.
      register_ = static_cast<std::uint16_t>(byte << 8);
    } else if (position_ == 1) {
      register_ = static_cast<std::uint16_t>(register_ | byte);
    } else {
      Store(register_++, byte);
    }
    ++position_;
  }
  return true;
}

// Addresses past the register file answer 0. Status and figure registers are computed at the
// moment of the read.
void VsbQamDemodulatorChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = Answer(static_cast<std::uint16_t>(register_ + i));
  }
}

// Only a change acts. Asserting the line drops any lock and zeroes every register, so after
// release the driver must program the chip again. The release itself changes nothing.
void VsbQamDemodulatorChip::HoldInReset(bool held) {
  std::lock_guard guard(mutex_);
  if (held == held_) return;
  held_ = held;
  if (!held) return;
  output_.Unlock();
  registers_.fill(0);
}

std::uint8_t VsbQamDemodulatorChip::Register(std::uint16_t reg) const {
  std::lock_guard guard(mutex_);
  return reg < kRegisters ? registers_[reg] : 0;
}

void VsbQamDemodulatorChip::Store(std::uint16_t reg, std::uint8_t value) {
  // Writes beyond the register file are dropped. Only the control register has side effects: bit 0
  // clear drops the lock, and a 0-to-1 edge of bit 0 starts an acquisition. Writing 1 over 1
  // restarts nothing.
  if (reg >= kRegisters) return;
  const std::uint8_t previous = registers_[reg];
  registers_[reg] = value;
  if (reg != kControl) return;
  if ((value & 1) == 0) output_.Unlock();
  if ((previous & 1) == 0 && (value & 1) != 0) StartAcquisition();
}

std::optional<Delivery> VsbQamDemodulatorChip::ProgrammedDelivery() const {
  // Every check must pass or there is no delivery: a valid modulation, both power bits, all three
  // output bits, the AGC byte matching the modulation, and the carrier word's valid bit.
  const Mode* mode = ModeOf(registers_[kModulation]);
  if (mode == nullptr || (registers_[kPower] & 3) != 3 ||
      (registers_[kOutput] & kOutputEnabled) != kOutputEnabled ||
      registers_[kAgcLoop] != mode->agc_loop || (registers_[kCarrierWord] & kCarrierValid) == 0) {
    return std::nullopt;
  }
  // Bits 7-6 of the first byte are masked off, leaving a 30-bit word read big-endian across the
  // four registers.
  const std::uint32_t word = (std::uint32_t{registers_[kCarrierWord]} & 0x3F) << 24 |
                             std::uint32_t{registers_[kCarrierWord + 1]} << 16 |
                             std::uint32_t{registers_[kCarrierWord + 2]} << 8 |
                             registers_[kCarrierWord + 3];
  // The tuner's spectrum is inverted: 8-VSB must be told so.
  double if_hz = 0;
  // For QAM the IF is word x 390,625 / 2^24, so a 6 MHz IF needs a word near 257,698,038. For
  // 8-VSB the low 30 bits are inverted and scaled by 2^20 before the pilot is subtracted. The
  // inverted word must therefore come to 8,690,559 Hz for the result to be 6 MHz.
  if (mode->delivery != Delivery::kVsb8) {
    if_hz = word * kCarrierUnit / std::ldexp(1.0, 24);
  } else if (registers_[kVsbSpectrum] == kVsbInverted) {
    if_hz = (~word & 0x3FFFFFFFu) * kCarrierUnit / std::ldexp(1.0, 20) - kPilotHz;
  } else {
    return std::nullopt;
  }
  // An IF within 50 kHz of the tuner's, either way, is accepted.
  if (std::abs(if_hz - kTunerIfHz) > kIfTolerance) return std::nullopt;
  return mode->delivery;
}

void VsbQamDemodulatorChip::StartAcquisition() {
  // The lock is dropped first, so an acquisition that fails on set-up, reception or SNR leaves the
  // output unlocked.
  output_.Unlock();
  const std::optional<Delivery> delivery = ProgrammedDelivery();
  if (!delivery) return;
  const Mode* mode = ModeOf(registers_[kModulation]);
  const std::optional<Multiplex> multiplex = reception_.ReceivedMultiplex(*delivery);
  if (!multiplex || ReceivedSnr(*multiplex) < mode->threshold) return;
  // Lock gets the multiplex and a time lock_ms ahead on the virtual clock: 120 ms for 8-VSB, 180
  // ms for QAM.
  output_.Lock(*multiplex, Clock::Now() + mode->lock_ms * kTicksPerMs);
}

std::uint8_t VsbQamDemodulatorChip::Answer(std::uint16_t reg) const {
  if (reg >= kRegisters) return 0;
  // The lock is judged at the current time, so status and figures change only once the lock time
  // has passed.
  const std::optional<Multiplex> locked = output_.LockedAt(Clock::Now());
  const bool vsb = locked && locked->delivery == Delivery::kVsb8;
  const bool qam = locked && !vsb;
  switch (reg) {
    case kStatus:
      return vsb ? 0x00 : kVsbNotLocked;
    case kQamStatus:
      return qam ? kQamLocked : 0x00;
    case kVsbFigureValid:
      return vsb ? 0x00 : 0xFF;
    // The 8-VSB figure is spread big-endian over three registers. At 20 dB the ratio is 100 and m
    // is 256, so the registers read 0x00, 0x01, 0x00. Unlocked, all three read 0.
    case kVsbFigure:
    case kVsbFigure + 1:
    case kVsbFigure + 2: {
      // At least 1: 0 would read as no figure.
      const auto m = vsb ? static_cast<std::uint32_t>(std::max(
                               1L, std::lround(kVsbFigureScale / Ratio(ReceivedSnr(*locked)))))
                         : 0u;
      return static_cast<std::uint8_t>(m >> (8 * (kVsbFigure + 2 - reg)));
    }
    case kQamFigure:
    case kQamFigure + 1: {
      // 0xFFFF means no figure, so a locked figure is clamped to 1..0xFFFE. For 64-QAM at 25 dB
      // the ratio is about 316.2 and m is 2176 (0x0880), so 0x11B reads 0x08 and 0x11C reads 0x80.
      std::uint32_t m = 0xFFFF;
      if (qam) {
        const double scale =
            locked->delivery == Delivery::kQam64 ? kQam64FigureScale : kQam256FigureScale;
        m = static_cast<std::uint32_t>(
            std::clamp(std::lround(scale / Ratio(ReceivedSnr(*locked))), 1L, 0xFFFEL));
      }
      return static_cast<std::uint8_t>(m >> (8 * (kQamFigure + 1 - reg)));
    }
    // Every other register reads back as written.
    default:
      return registers_[reg];
  }
}

}  // namespace tvb::sim
