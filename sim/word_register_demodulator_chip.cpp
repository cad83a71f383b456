// The type-1 demodulator model: registers, acquisition and error figures.
#include "sim/word_register_demodulator_chip.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

#include "platform/kernel/clock.h"
#include "sim/signal_figures.h"

namespace tvb::sim {

namespace {

// Register numbers in the main bank. The output values are what register CD must hold in each
// mode, and kLockedBit is bit 15 of the status.
constexpr std::uint8_t kConstellation = 0xF0;
constexpr std::uint8_t kQamErrorFigure = 0xF1;
constexpr std::uint8_t kStatus = 0xF2;
constexpr std::uint8_t kProgrammingEnable = 0xF3;
constexpr std::uint8_t kStandby = 0xF4;
constexpr std::uint8_t kQamMode = 0xF6;
constexpr std::uint8_t kSoftReset = 0xF7;
constexpr std::uint8_t kOutputMode = 0xCD;
constexpr std::uint16_t kVsbOutput = 0x00F1;
constexpr std::uint16_t kQamOutput = 0x00F0;
constexpr std::uint16_t kLockedBit = 0x8000;
constexpr std::uint16_t kNoQamFigure = 0xFFFF;

// The chip's SNR estimate (tenths of a dB) against its error figure, interpolated between
// the points and held beyond the ends.
struct FigurePoint {
  int snr_tenths;
  int figure;
};
constexpr FigurePoint kVsbFigures[] = {{100, 500}, {180, 728}, {200, 785}, {230, 852},
                                       {260, 894}, {290, 920}, {400, 1000}};
constexpr FigurePoint kQam64Figures[] = {{120, 65535}, {210, 18943}, {230, 13055}, {250, 8271},
                                         {270, 5300},  {290, 3455},  {400, 1000}};
constexpr FigurePoint kQam256Figures[] = {{250, 20000}, {310, 10143}, {330, 6831}, {350, 4671},
                                          {370, 3471},  {390, 2703},  {450, 1500}};

// Below the first point the first figure holds, and past the last point the loop ends and the last
// figure holds. Otherwise the figure is interpolated in the first span that reaches the SNR: 8-VSB
// at 21.5 dB lies halfway between 785 and 852 and gives 819 after rounding.
std::uint16_t FigureAt(double snr, std::span<const FigurePoint> points) {
  const double tenths = snr * 10.0;
  if (tenths <= points.front().snr_tenths) return static_cast<std::uint16_t>(points.front().figure);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const FigurePoint& low = points[i - 1];
    const FigurePoint& high = points[i];
    if (tenths > high.snr_tenths) continue;
    const double share = (tenths - low.snr_tenths) / (high.snr_tenths - low.snr_tenths);
    return static_cast<std::uint16_t>(std::lround(low.figure + share * (high.figure - low.figure)));
  }
  return static_cast<std::uint16_t>(points.back().figure);
}

struct Acquisition {
  Delivery delivery;
  double threshold;
};
// The deliveries an acquisition tries, in order, each with the least SNR it needs. QAM tries
// 64-QAM first.
constexpr Acquisition kVsbSearch[] = {
    {Delivery::kVsb8, WordRegisterDemodulatorChip::kVsbThreshold}};
constexpr Acquisition kQamSearch[] = {
    {Delivery::kQam64, WordRegisterDemodulatorChip::kQam64Threshold},
    {Delivery::kQam256, WordRegisterDemodulatorChip::kQam256Threshold}};

}  // namespace

// One bank on the bus: the first byte of a write names the register, each following pair of
// bytes is a value (big-endian) for it and the registers after it; reads answer the register
// the last write named.
class WordRegisterDemodulatorChip::Bank : public I2cSlave {
 public:
  // The bank keeps its own position and register but takes no lock; the chip's Write and Read take
  // it.
  Bank(WordRegisterDemodulatorChip& chip, std::uint8_t bank) : chip_(chip), bank_(bank) {}

  bool Start(bool read) override {
    if (!read) position_ = 0;
    return true;
  }

  // Byte 0 names the register. Odd positions hold a high byte, and even ones complete a word,
  // which is written before moving to the next register. For example, {0xF7, 0x00, 0x01} writes 1
  // to F7.
  bool Write(std::span<const std::uint8_t> bytes) override {
    for (const std::uint8_t byte : bytes) {
      if (position_ == 0) {
        register_ = byte;
      } else if (position_ % 2 == 1) {
        high_ = byte;
      } else {
        chip_.Write(bank_, register_, static_cast<std::uint16_t>(high_ << 8 | byte));
        ++register_;
      }
      ++position_;
    }
    return true;
  }

  // The register is read once and its word repeated, high byte first, across every pair of bytes
  // asked for. Reads never advance the register.
  void Read(std::span<std::uint8_t> bytes) override {
    const std::uint16_t value = chip_.Read(register_);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? value >> 8 : value & 0xFF);
    }
  }

 private:
  WordRegisterDemodulatorChip& chip_;
  const std::uint8_t bank_;
  std::uint8_t register_ = 0;
  std::uint8_t high_ = 0;
  std::uint32_t position_ = 0;
};

WordRegisterDemodulatorChip::WordRegisterDemodulatorChip(const Reception& reception,
                                                         DemodulatedStream& output)
    : reception_(reception), output_(output) {}

void WordRegisterDemodulatorChip::AttachTo(I2cMaster& port) {
  // Each bank goes to the port as its own slave and keeps a reference to this chip.
  port.Attach(kMainBank, std::make_unique<Bank>(*this, kMainBank));
  port.Attach(kProgrammingBank, std::make_unique<Bank>(*this, kProgrammingBank));
}

std::uint16_t WordRegisterDemodulatorChip::Register(std::uint8_t bank, std::uint8_t reg) const {
  std::lock_guard guard(mutex_);
  // Any bank number other than the main one reads the programming bank. An 8-bit register always
  // lies within the 256 entries.
  return bank == kMainBank ? main_[reg] : programming_[reg];
}

void WordRegisterDemodulatorChip::Write(std::uint8_t bank, std::uint8_t reg, std::uint16_t value) {
  std::lock_guard guard(mutex_);
  // Programming-bank writes are only stored and have no side effects.
  if (bank == kProgrammingBank) {
    programming_[reg] = value;
    return;
  }
  const std::uint16_t previous = main_[reg];
  main_[reg] = value;
  // Only the exact 0-to-1 edge of F7 starts an acquisition. Writing 0 to F7, or any nonzero value
  // to F4, drops the lock.
  if (reg == kSoftReset && previous == 0 && value == 1) SoftReset();
  if ((reg == kSoftReset && value == 0) || (reg == kStandby && value != 0)) output_.Unlock();
}

bool WordRegisterDemodulatorChip::Programmed(bool qam) const {
  // Programmed means F3 is 0 in the main bank and 1 in the programming bank, and CD holds 0x00F0
  // for QAM or 0x00F1 for 8-VSB.
  return main_[kProgrammingEnable] == 0 && programming_[kProgrammingEnable] == 1 &&
         main_[kOutputMode] == (qam ? kQamOutput : kVsbOutput);
}

void WordRegisterDemodulatorChip::SoftReset() {
  // The lock is dropped first, so standby, incomplete programming or no usable multiplex leave the
  // output unlocked.
  output_.Unlock();
  const bool qam = main_[kQamMode] != 0;
  if (main_[kStandby] != 0 || !Programmed(qam)) return;
  const std::span<const Acquisition> search =
      qam ? std::span<const Acquisition>(kQamSearch) : std::span<const Acquisition>(kVsbSearch);
  // The first delivery received at or above its threshold locks, after 340 ms for QAM or 260 ms
  // for 8-VSB. If none qualifies, the output stays unlocked.
  for (const Acquisition& acquisition : search) {
    const std::optional<Multiplex> multiplex = reception_.ReceivedMultiplex(acquisition.delivery);
    if (!multiplex || ReceivedSnr(*multiplex) < acquisition.threshold) continue;
    const std::int64_t lock_ms = qam ? kQamLockMs : kVsbLockMs;
    output_.Lock(*multiplex, Clock::Now() + lock_ms * kTicksPerMs);
    return;
  }
}

// Called only from Read, under the lock. While unlocked, *qam256 is left as the caller set it.
std::optional<double> WordRegisterDemodulatorChip::LockedSnr(bool* qam256) {
  const std::optional<Multiplex> locked = output_.LockedAt(Clock::Now());
  if (!locked) return std::nullopt;
  *qam256 = locked->delivery == Delivery::kQam256;
  return ReceivedSnr(*locked);
}

std::uint16_t WordRegisterDemodulatorChip::Read(std::uint8_t reg) {
  std::lock_guard guard(mutex_);
  bool qam256 = false;
  switch (reg) {
    // Locked, the status reads 0x8000 plus the 8-VSB figure; in QAM mode the figure bits read 0.
    // Unlocked, it reads 0.
    case kStatus: {
      const std::optional<double> snr = LockedSnr(&qam256);
      if (!snr) return 0;
      const std::uint16_t figure = main_[kQamMode] != 0 ? 0 : FigureAt(*snr, kVsbFigures);
      return static_cast<std::uint16_t>(kLockedBit | figure);
    }
    case kConstellation:
      // While unlocked, qam256 stays false, so the constellation reads 0.
      LockedSnr(&qam256);
      return qam256 ? 1 : 0;
    case kQamErrorFigure: {
      const std::optional<double> snr = LockedSnr(&qam256);
      // Unlocked reads 0xFFFF. Otherwise a 256-QAM lock uses the 256-QAM table and any other lock
      // uses the 64-QAM table.
      if (!snr) return kNoQamFigure;
      return FigureAt(*snr, qam256 ? std::span<const FigurePoint>(kQam256Figures)
                                   : std::span<const FigurePoint>(kQam64Figures));
    }
    default:
      // Other registers read back as last written in the main bank.
      return main_[reg];
  }
}

}  // namespace tvb::sim
