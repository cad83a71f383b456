// The type-6 demodulator's initialization, modulation and IF programming, lock test and
// signal-to-noise estimates.
#include "demod/vsb_qam_demodulator.h"

#include "bridge/demod_reset.h"
#include "bridge/sleep_ms.h"
#include "demod/log10_milli.h"
#include "demod/modulation.h"
#include "demod/poll_until.h"
#include "tuners/tuner_kind.h"

namespace tvb {

namespace {

// One write of the initialization table: a 16-bit register address, sent high byte first, and its
// byte value.
struct RegisterValue {
  std::uint16_t reg;
  std::uint8_t value;
};

// Written in this order at the start of every Program. Later steps read back or overwrite many of
// these registers (0x000, 0x007, 0x012-0x013, 0x106-0x109, 0x126, 0x308-0x309, 0x30C, 0x314,
// 0x504, 0x50E), so these entries are only starting values.
constexpr RegisterValue kInitialization[] = {
    {0x000, 0x03}, {0x001, 0xB0}, {0x002, 0x01}, {0x007, 0x6F}, {0x00A, 0x03},
    {0x012, 0x32}, {0x013, 0xC4}, {0x106, 0x00}, {0x107, 0x00}, {0x108, 0x00},
    {0x109, 0x00}, {0x126, 0x79}, {0x300, 0x32}, {0x301, 0xC4}, {0x302, 0x0D},
    {0x303, 0x30}, {0x306, 0x80}, {0x307, 0x00}, {0x308, 0x80}, {0x309, 0x00},
    {0x30C, 0x30}, {0x314, 0xE1}, {0x34F, 0xAA}, {0x504, 0xFF}, {0x50E, 0x1B},
};

constexpr std::uint16_t kModulationSelect = 0x000;  // bits 1-0: 0 64-QAM, 1 256-QAM, 3 8-VSB
constexpr std::uint16_t kControl = 0x002;           // bit 0 clear: soft reset
constexpr std::uint16_t kStatus = 0x003;            // bit 3 clear: 8-VSB locked
constexpr std::uint16_t kCarrierEnable = 0x007;
constexpr std::uint16_t kPower = 0x00A;
constexpr std::uint16_t kIfRange = 0x00D;
constexpr std::uint16_t kAgcReference = 0x012;  // and 0x013
constexpr std::uint16_t kCarrierWord = 0x106;   // to 0x109
constexpr std::uint16_t kQamFigure = 0x11B;     // and 0x11C
constexpr std::uint16_t kVsbSpectrum = 0x126;
constexpr std::uint16_t kAgcGain = 0x308;  // and 0x309
constexpr std::uint16_t kAgcMode = 0x30C;
constexpr std::uint16_t kAgcLoop = 0x314;
constexpr std::uint16_t kVsbFigureValid = 0x415;
constexpr std::uint16_t kVsbFigureParts[] = {0x413, 0x414, 0x415};
constexpr std::uint16_t kVsbFigure = 0x417;  // to 0x419
constexpr std::uint16_t kEqualizerMode = 0x43F;
constexpr std::uint16_t kQamSpectrum = 0x504;
constexpr std::uint16_t kQamStatus = 0x50A;  // bits 0, 2 and 3 set: QAM locked
constexpr std::uint16_t kOutput = 0x50E;
// An error-figure register holds this byte until the figure is valid; ErrorFigureValid compares
// its first read against it.
constexpr std::uint8_t kFigureNotValid = 0xFF;
constexpr std::uint8_t kQamLockBits = 0x0D;

// The pilot offset of an 8-VSB channel from its IF, and the chip's carrier-word scale.
constexpr std::uint64_t kVsbPilotHz = 2'690'559;
constexpr std::uint64_t kCarrierUnit = 390'625;
// IFs of 5.801..6.199 MHz need no range bits.
constexpr std::uint16_t kIfRangeLowKhz = 5'801;
// Program subtracts the low end in unsigned 16 bits, so one compare covers both sides: an IF below
// 5,801 kHz wraps to a large value.
constexpr std::uint16_t kIfRangeWidthKhz = 398;

// Only these two count as QAM; every other value, kNotSet included, is programmed as 8-VSB.
bool IsQam(std::uint32_t modulation) {
  return modulation == modulation::kQam64 || modulation == modulation::kQam256;
}

// SNR marks in thousandths of a dB for one modulation; QualityOf maps `low` to 50 and anything
// above `high` to 100.
struct QualityMarks {
  std::uint32_t modulation;
  std::int32_t high;  // above: 100
  std::int32_t low;   // 50
};
constexpr QualityMarks kQualityMarks[] = {{modulation::kVsb8, 24'000, 16'000},
                                          {modulation::kQam64, 26'000, 18'000},
                                          {modulation::kQam256, 28'000, 20'000}};

}  // namespace

VsbQamDemodulator::VsbQamDemodulator(const DemodParts& parts) : DemodDriver(parts) {}

// Sends {address high, address low, value} to kAddress; nothing is sent without a bus.
void VsbQamDemodulator::WriteRegister(std::uint16_t reg, std::uint8_t value) {
  if (i2c() == nullptr) return;
  const std::uint8_t message[] = {static_cast<std::uint8_t>(reg >> 8),
                                  static_cast<std::uint8_t>(reg & 0xFF), value};
  i2c()->Write(kAddress, sizeof message, message);
}

// Sends the two address bytes as the sub-address and reads one byte; 0 without a bus.
std::uint8_t VsbQamDemodulator::ReadRegister(std::uint16_t reg) {
  if (i2c() == nullptr) return 0;
  const std::uint8_t sub[] = {static_cast<std::uint8_t>(reg >> 8),
                              static_cast<std::uint8_t>(reg & 0xFF)};
  std::uint8_t value = 0;
  i2c()->ReadRegister(kAddress, sizeof sub, sub, 1, &value);
  return value;
}

// Read-modify-write of one bit; the other bits keep the value just read.
void VsbQamDemodulator::SetBit(std::uint16_t reg, int bit, bool set) {
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  const std::uint8_t value = ReadRegister(reg);
  WriteRegister(reg, static_cast<std::uint8_t>(set ? value | mask : value & ~mask));
}

// Clears bit 0 of kControl, holds it for kSoftResetMs, then sets it again.
void VsbQamDemodulator::SoftReset() {
  SetBit(kControl, 0, false);
  SleepMs(kSoftResetMs);
  SetBit(kControl, 0, true);
}

VsbQamDemodulator::TunerIf VsbQamDemodulator::IfOfTuner(std::uint32_t tuner_kind) {
  // Boards without a tuner get the pair-table tuners' IF; it only lands in the IF registers.
  return {tuner_kind == tuner_kind::kShadowRegister ? 3'250u : 6'000u, true};
}

// For QAM the word is the IF in Hz x 2^24 / 390,625: 6,000 kHz gives 15.36 x 2^24 = 0x0F5C28F5.
// 8-VSB uses a 2^20 scale on the pilot-shifted IF: IF + pilot, bitwise complemented, for an
// inverting tuner; otherwise IF - pilot, which wraps as two's complement when negative.
std::uint32_t VsbQamDemodulator::CarrierWord(TunerIf tuner_if, bool qam) {
  const std::uint64_t hz = std::uint64_t{tuner_if.khz} * 1000;
  if (qam) return static_cast<std::uint32_t>((hz << 24) / kCarrierUnit);
  if (tuner_if.inverted)
    return ~static_cast<std::uint32_t>(((hz + kVsbPilotHz) << 20) / kCarrierUnit);
  const auto offset = static_cast<std::int64_t>(hz) - static_cast<std::int64_t>(kVsbPilotHz);
  return static_cast<std::uint32_t>(offset * (std::int64_t{1} << 20) /
                                    static_cast<std::int64_t>(kCarrierUnit));
}

// The table and a soft reset come first, so the reads below start from the table's values. For
// example, 0x000 holds 0x03 from the table, and 256-QAM turns it into 0x01. A second soft reset
// closes the sequence.
void VsbQamDemodulator::Program(bool qam) {
  const TunerIf tuner_if = IfOfTuner(board().TunerKind);
  for (const RegisterValue& write : kInitialization) WriteRegister(write.reg, write.value);
  SoftReset();

  // Any modulation other than the two QAM ones selects 3, 8-VSB.
  const std::uint8_t select = modulation_ == modulation::kQam64    ? 0
                              : modulation_ == modulation::kQam256 ? 1
                                                                   : 3;
  WriteRegister(kModulationSelect,
                static_cast<std::uint8_t>((ReadRegister(kModulationSelect) & ~3u) | select));
  // Sent high byte first; 0x32C4 for 8-VSB equals the table's 0x012/0x013 pair.
  const std::uint16_t reference = modulation_ == modulation::kQam64    ? 0x2A00
                                  : modulation_ == modulation::kQam256 ? 0x2A80
                                                                       : 0x32C4;
  WriteRegister(kAgcReference, static_cast<std::uint8_t>(reference >> 8));
  WriteRegister(kAgcReference + 1, static_cast<std::uint8_t>(reference & 0xFF));

  WriteRegister(kAgcLoop, qam ? 0xE3 : 0xE1);
  SetBit(kAgcMode, 2, qam);
  const std::uint16_t gain = qam ? 0x8888 : 0x8000;
  WriteRegister(kAgcGain, static_cast<std::uint8_t>(gain >> 8));
  WriteRegister(kAgcGain + 1, static_cast<std::uint8_t>(gain & 0xFF));

  WriteRegister(kCarrierEnable, static_cast<std::uint8_t>(ReadRegister(kCarrierEnable) | 0x40));
  const std::uint32_t word = CarrierWord(tuner_if, qam);
  // Only 30 bits of the word are sent: the top byte carries bits 29-24 with bit 6 set, so
  // 0x0F5C28F5 goes out as 0x4F, 0x5C, 0x28, 0xF5.
  WriteRegister(kCarrierWord, static_cast<std::uint8_t>(((word >> 24) & 0x3F) | 0x40));
  WriteRegister(kCarrierWord + 1, static_cast<std::uint8_t>(word >> 16));
  WriteRegister(kCarrierWord + 2, static_cast<std::uint8_t>(word >> 8));
  WriteRegister(kCarrierWord + 3, static_cast<std::uint8_t>(word));
  const std::uint8_t range = ReadRegister(kIfRange);
  // 3,250 kHz wraps to 62,985 > 398, so range bits 7-6 are set; 6,000 kHz gives 199, which clears
  // them.
  const bool outside = static_cast<std::uint16_t>(tuner_if.khz - kIfRangeLowKhz) > kIfRangeWidthKhz;
  WriteRegister(kIfRange, static_cast<std::uint8_t>(outside ? range | 0xC0 : range & 0x3F));
  // Each modulation has its own spectrum register; the value depends on whether the tuner inverts.
  if (qam) {
    WriteRegister(kQamSpectrum, tuner_if.inverted ? 0xFD : 0xFF);
  } else {
    WriteRegister(kVsbSpectrum, tuner_if.inverted ? 0xF9 : 0x79);
  }

  SetBit(kEqualizerMode, 2, qam);
  SetBit(kOutput, 5, true);
  WriteRegister(kOutput, static_cast<std::uint8_t>(ReadRegister(kOutput) | 0x09));
  SoftReset();
}

// A modulation that is neither 8-VSB nor QAM is programmed as 8-VSB, but it never reports lock
// here, so Acquire then uses up all kLockPolls.
bool VsbQamDemodulator::LockTest() {
  const std::uint8_t status = ReadRegister(kStatus);
  if (modulation_ == modulation::kVsb8) return (status & 0x08) == 0;
  if (!IsQam(modulation_)) return false;
  return (ReadRegister(kQamStatus) & kQamLockBits) == kQamLockBits;
}

// Only the first read decides validity, which holds once it no longer reads 0xFF. For QAM,
// SignalToNoise then reads the whole figure. For 8-VSB, 0x413..0x415 are read in order and
// discarded.
bool VsbQamDemodulator::ErrorFigureValid(bool qam) {
  if (qam) {
    const std::uint8_t first = ReadRegister(kQamFigure + 1);
    SignalToNoise();
    return first != kFigureNotValid;
  }
  const std::uint8_t first = ReadRegister(kVsbFigureValid);
  for (const std::uint16_t reg : kVsbFigureParts) ReadRegister(reg);
  return first != kFigureNotValid;
}

// acquired_ is set before the wait, and 1 is returned whether or not lock or a valid figure came.
// The figure wait runs only after lock. The most it sleeps is 200 + 30 x 20 + 50 x 10 = 1,300 ms.
std::uint32_t VsbQamDemodulator::Acquire(std::uint32_t frequency, std::uint32_t) {
  if (frequency == 0) return 0;
  const bool qam = IsQam(modulation_);
  Program(qam);
  acquired_ = true;
  SleepMs(kSettleMs);
  if (PollUntil(kLockPolls, kLockPollMs, [this] { return LockTest(); })) {
    PollUntil(kFigurePolls, kFigurePollMs, [this, qam] { return ErrorFigureValid(qam); });
  }
  return 1;
}

std::uint32_t VsbQamDemodulator::IsLocked() {
  if (!acquired_) return 0;
  return LockTest() ? 1 : 0;
}

// QAM: k / m rounded to an integer by the x10, +5, /10 steps. For 64-QAM with m 688, 6,881,280 /
// 688 = 10,001, which gives 1,000, and Log10Milli(1000) = 30,000, or 30 dB. A figure of 0 or
// 0xFFFF gives 0.
std::uint32_t VsbQamDemodulator::SignalToNoise() {
  if (IsQam(modulation_)) {
    const std::uint32_t m =
        std::uint32_t{ReadRegister(kQamFigure)} << 8 | ReadRegister(kQamFigure + 1);
    if (m == 0 || m == 0xFFFF) return 0;
    const std::uint32_t k = modulation_ == modulation::kQam64 ? 688'128 : 696'320;
    return Log10Milli((k * 10 / m + 5) / 10);
  }
  if (modulation_ != modulation::kVsb8) return 0;
  // 8-VSB: a 20-bit figure from the low nibble of 0x417, then 0x418 and 0x419. 25,600 / m is
  // rounded the same way, so m = 25 gives 1,024 and Log10Milli(1024) = 30,103.
  const std::uint32_t m = (std::uint32_t{ReadRegister(kVsbFigure)} & 0x0F) << 16 |
                          std::uint32_t{ReadRegister(kVsbFigure + 1)} << 8 |
                          ReadRegister(kVsbFigure + 2);
  if (m == 0 || m > 0xFFFFE) return 0;
  return Log10Milli((256'000 / m + 5) / 10);
}

// Linear between the marks and continuing below `low`, clamped at 0. For 64-QAM, 22,000 gives
// (4,000 x 50 / 8,000) + 50 = 75, and 8,000 gives -12, which becomes 0.
std::uint32_t VsbQamDemodulator::QualityOf(std::uint32_t modulation, std::uint32_t snr) {
  for (const QualityMarks& marks : kQualityMarks) {
    if (marks.modulation != modulation) continue;
    const auto s = static_cast<std::int32_t>(snr);
    if (s > marks.high) return 100;
    const std::int32_t q = (s - marks.low) * 50 / (marks.high - marks.low) + 50;
    return q < 0 ? 0 : static_cast<std::uint32_t>(q);
  }
  return 0;
}

std::uint32_t VsbQamDemodulator::GetSignalQuality() {
  if (!acquired_) return 0;
  return QualityOf(modulation_, SignalToNoise());
}

std::uint32_t VsbQamDemodulator::GetSignalStrength() {
  return GetSignalQuality();
}

std::uint32_t VsbQamDemodulator::Stop() {
  // Both registers are read before writing. kControl keeps its other bits, with bit 0 (the
  // soft-reset bit) cleared and bits 1-2 set. kPower loses bits 1-0.
  const std::uint8_t control = ReadRegister(kControl);
  const std::uint8_t power = ReadRegister(kPower);
  WriteRegister(kControl, static_cast<std::uint8_t>((control & ~1u) | 6u));
  WriteRegister(kPower, static_cast<std::uint8_t>(power & ~3u));
  DemodResetHold(gpio(), wiring().DemodResetPinA);
  acquired_ = false;
  return 1;
}

std::uint32_t VsbQamDemodulator::SetModulation(std::uint32_t modulation, std::uint32_t) {
  // Any value is stored. IsLocked, SignalToNoise and GetSignalQuality use it at once, even before
  // the next Acquire programs the chip for it.
  modulation_ = modulation;
  return 1;
}

}  // namespace tvb
