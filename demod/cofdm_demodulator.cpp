// The type-2 DVB-T demodulator's field map, programming lists, bandwidth words and quality.
#include "demod/cofdm_demodulator.h"

#include <array>
#include <bit>

#include "demod/poll_until.h"
#include "tuners/tuner_kind.h"

namespace tvb {

namespace {

using Field = PagedFieldDemodulator::Field;
using FieldValue = PagedFieldDemodulator::FieldValue;

// The fields the driver touches, as {number, page, register, msb, lsb}. Fields 63 and 64 share
// register 1/159: its low nibble holds bits 24-27 of 63, its high nibble bits 4-7 of 64.
constexpr Field kFields[] = {
    {0, 1, 1, 2, 2},     {3, 1, 143, 15, 0},  {4, 1, 166, 7, 7},   {5, 0, 10, 2, 0},
    {24, 0, 8, 7, 7},    {25, 0, 8, 6, 6},    {26, 1, 177, 0, 0},  {27, 1, 149, 7, 0},
    {28, 1, 150, 7, 0},  {29, 1, 151, 7, 0},  {30, 1, 152, 7, 0},  {31, 1, 153, 7, 0},
    {32, 1, 154, 7, 0},  {33, 1, 155, 7, 0},  {34, 1, 156, 7, 0},  {35, 1, 97, 4, 4},
    {36, 0, 9, 6, 0},    {37, 0, 33, 3, 3},   {38, 2, 146, 7, 0},  {39, 2, 147, 7, 0},
    {40, 2, 167, 7, 0},  {41, 2, 169, 7, 0},  {42, 2, 170, 7, 0},  {43, 2, 171, 7, 0},
    {44, 2, 172, 7, 0},  {45, 2, 176, 7, 0},  {46, 2, 177, 7, 0},  {47, 1, 100, 3, 1},
    {48, 1, 100, 6, 4},  {49, 1, 101, 2, 0},  {53, 2, 173, 9, 4},  {54, 1, 111, 2, 0},
    {55, 1, 112, 5, 3},  {56, 1, 114, 3, 0},  {58, 1, 117, 2, 0},  {59, 1, 118, 7, 6},
    {60, 1, 25, 21, 0},  {61, 1, 21, 0, 0},   {63, 1, 159, 27, 2}, {64, 1, 157, 23, 4},
    {65, 3, 81, 6, 3},   {72, 3, 78, 15, 0},  {79, 0, 14, 1, 1},   {80, 0, 14, 0, 0},
    {82, 1, 4, 6, 6},    {84, 1, 8, 7, 0},    {85, 1, 9, 7, 0},    {86, 1, 10, 7, 0},
    {87, 1, 11, 7, 0},   {92, 1, 18, 7, 0},   {98, 1, 2, 0, 0},    {99, 1, 3, 7, 0},
    {100, 1, 199, 5, 1}, {101, 1, 4, 4, 1},   {102, 1, 5, 7, 7},   {103, 1, 200, 4, 0},
    {104, 1, 6, 5, 0},   {105, 1, 201, 5, 0}, {106, 1, 202, 5, 0}, {107, 1, 203, 7, 0},
    {108, 1, 7, 7, 0},   {109, 1, 205, 7, 0}, {110, 1, 206, 7, 0}, {126, 1, 124, 4, 4},
    {128, 1, 125, 3, 0}, {129, 1, 125, 7, 4}, {136, 0, 185, 3, 3}, {140, 0, 185, 5, 5},
    {141, 0, 7, 7, 6},   {176, 0, 17, 15, 0}, {181, 0, 13, 7, 7},
};

// Fields of a meaning of their own.
constexpr std::uint8_t kSoftReset = 0;
constexpr std::uint8_t kZeroIf = 26;
constexpr std::uint8_t kIfWord = 60;
constexpr std::uint8_t kShadowTunerIf = 61;
constexpr std::uint8_t kTimingRatio = 63;
constexpr std::uint8_t kSampleRateWord = 64;
constexpr std::uint8_t kState = 65;
constexpr std::uint8_t kErrorFigure = 72;

// Register transfers: reads of up to 8 bytes, writes of up to 7.
constexpr std::size_t kReadChunk = 8;
constexpr std::size_t kWriteChunk = 7;

// The coefficient blocks of 6, 7 and 8 MHz channels, at registers 28..59 of page 1.
constexpr std::uint8_t kCoefficientPage = 1;
// The 32-byte block fills registers 28 to 59 in one WriteRegisters call, which sends it as chunks
// of 7, 7, 7, 7 and 4 bytes.
constexpr std::uint8_t kCoefficientRegister = 28;
constexpr std::array<std::array<std::uint8_t, 32>, 3> kCoefficients = {{
    {0xF5, 0xFF, 0x15, 0x38, 0x5D, 0x6D, 0x52, 0x07, 0xFA, 0x2F, 0x53,
     0xF5, 0x3F, 0xCA, 0x0B, 0x91, 0xEA, 0x30, 0x63, 0xB2, 0x13, 0xDA,
     0x0B, 0xC4, 0x18, 0x7E, 0x16, 0x66, 0x08, 0x67, 0x19, 0xE0},
    {0xE7, 0xCC, 0xB5, 0xBA, 0xE8, 0x2F, 0x67, 0x61, 0x00, 0xAF, 0x86,
     0xF2, 0xBF, 0x59, 0x04, 0x11, 0xB6, 0x33, 0xA4, 0x30, 0x15, 0x10,
     0x0A, 0x42, 0x18, 0xF8, 0x17, 0xD9, 0x07, 0x22, 0x19, 0x10},
    {0x09, 0xF6, 0xD2, 0xA7, 0x9A, 0xC9, 0x27, 0x77, 0x06, 0xBF, 0xEC,
     0xF4, 0x4F, 0x0B, 0xFC, 0x01, 0x63, 0x35, 0x54, 0xA7, 0x16, 0x66,
     0x08, 0xB4, 0x19, 0x6E, 0x19, 0x65, 0x05, 0xC8, 0x19, 0xE0},
}};

// The chip's set-up before and after the bandwidth words, in this order.
constexpr FieldValue kSetup[] = {
    {24, 1},   {25, 1},   {3, 10240}, {27, 16},  {28, 32},  {29, 32}, {30, 64}, {31, 34},
    {32, 50},  {33, 55},  {34, 57},   {4, 0},    {35, 0},   {36, 42}, {5, 6},   {37, 0},
    {128, 8},  {129, 8},  {38, 4},    {39, 176}, {40, 120}, {41, 40}, {42, 89}, {43, 131},
    {44, 212}, {45, 101}, {46, 67},   {47, 1},   {48, 4},   {49, 7},  {53, 10}, {181, 1},
};
constexpr FieldValue kEqualizer[] = {{54, 4}, {55, 7}, {56, 6}, {58, 5}, {59, 1}};
constexpr FieldValue kTracking[] = {
    {92, 57},  {98, 0},   {99, 50},  {100, 22}, {101, 6},  {102, 1},     {103, 22}, {104, 53},
    {105, 33}, {106, 33}, {107, 0},  {108, 64}, {109, 16}, {110, 16},    {82, 0},   {84, 128},
    {85, 127}, {86, 128}, {87, 127}, {79, 0},   {80, 0},   {176, 59860}, {25, 1},   {136, 0},
};
constexpr FieldValue kStart[] = {{126, 1}, {128, 2}, {129, 2}, {140, 0}, {141, 1}};

// Index of the bandwidth's block: 6 and 7 MHz, anything else 8 MHz.
std::size_t BandwidthIndex(std::uint32_t bandwidth) {
  // Any value other than 6 or 7, including 0 or 5, picks the 8 MHz entries.
  return bandwidth == 6 ? 0 : bandwidth == 7 ? 1 : 2;
}

// The DVB-T sample clock base (8 x the bandwidth in MHz, in Hz); the sample rate is 1/7 of it.
std::uint64_t SampleBase(std::uint32_t bandwidth) {
  // For example, 6 MHz gives 48,000,000, 7 MHz gives 56,000,000, and 8 MHz (or any unlisted
  // bandwidth) gives 64,000,000.
  return (6 + BandwidthIndex(bandwidth)) * std::uint64_t{8'000'000};
}

// The sample rate is the base divided by 7, so the clock-to-rate ratio is clock x 7 / base;
// multiplying by 7 here keeps both words in whole numbers (201,600,000).
constexpr std::uint64_t kClockTimesSeven = std::uint64_t{CofdmDemodulator::kClockHz} * 7;

// Quality: s below 10 has not found the signal; e from 128 (100) to 8192 (10).
constexpr std::uint32_t kSignalFoundState = 10;
constexpr std::uint32_t kBestFigure = 128;
constexpr std::uint32_t kWorstFigure = 8192;
constexpr std::uint32_t kFractionBits = 38;

// floor(y * y / 2^38) for y below 2^40, without overflow: y split into 20-bit halves.
std::uint64_t SquareFixed(std::uint64_t y) {
  // Since y^2 = high^2 x 2^40 + 2 x high x low x 2^20 + low^2, the first term divides exactly by
  // 2^38 (giving high^2 x 4); the rest stays below 2^62 and fits in 64 bits.
  const std::uint64_t high = y >> 20;
  const std::uint64_t low = y & ((std::uint64_t{1} << 20) - 1);
  const std::uint64_t rest = ((2 * high * low) << 20) + low * low;
  return (high * high << 2) + (rest >> kFractionBits);
}

// floor(32 x log2 e) for e >= 1: the integer part, then five bits of fraction by squaring.
std::uint32_t Log2Times32(std::uint32_t e) {
  // An e of 0 is not allowed here, because bit_width would be 0; QualityOfErrorFigure only calls
  // this with 128..8192.
  const auto k = static_cast<std::uint32_t>(std::bit_width(e) - 1);
  // The shift puts e's mantissa in [2^38, 2^39), a value from 1.0 up to 2.0 with 38 fraction bits,
  // and k is the integer part of the log.
  std::uint64_t y = std::uint64_t{e} << (kFractionBits - k);
  std::uint32_t log = k;
  // Squaring doubles the log; a result of 2.0 or more means the next fraction bit is 1, and
  // halving brings y back below 2. Example e = 1536 (k = 10, y = 1.5): the log goes 21, 42, 84,
  // 169, 338, and 32 x log2 1536 is about 338.7.
  for (int bit = 0; bit < 5; ++bit) {
    log *= 2;
    y = SquareFixed(y);
    if (y >= std::uint64_t{2} << kFractionBits) {
      y >>= 1;
      ++log;
    }
  }
  return log;
}

}  // namespace

// The base class gets the chip address, most-significant-first byte order and the field map, and
// all field access goes through them.
CofdmDemodulator::CofdmDemodulator(const DemodParts& parts)
    : PagedFieldDemodulator(parts, {kAddress, ByteOrder::kMostSignificantFirst, kFields}) {}

// Always reports success, whatever the transfer does.
bool CofdmDemodulator::ReadRegisters(std::uint8_t reg, std::span<std::uint8_t> data) {
  ReadInChunks(reg, data, kReadChunk);
  return true;
}

bool CofdmDemodulator::WriteRegisters(std::uint8_t reg, std::span<const std::uint8_t> data) {
  WriteInChunks(reg, data, kWriteChunk);
  return true;
}

CofdmDemodulator::CoefficientBlock CofdmDemodulator::CoefficientsFor(std::uint32_t bandwidth) {
  return kCoefficients[BandwidthIndex(bandwidth)];
}

std::uint32_t CofdmDemodulator::TimingRatio(std::uint32_t bandwidth) {
  // This is the clock over the sample rate with 22 fraction bits. For 8 MHz: 201,600,000 x 2^22 /
  // 64,000,000 = 3.15 x 4,194,304, which gives 13,212,057.
  return static_cast<std::uint32_t>((kClockTimesSeven << 22) / SampleBase(bandwidth));
}

std::uint32_t CofdmDemodulator::SampleRateWord(std::uint32_t bandwidth) {
  // This is 2^20 minus the sample rate over the clock in 20 bits. For 8 MHz, 64,000,000 x 2^20 /
  // 201,600,000 = 332,881, so the word is 1,048,576 - 332,881 = 715,695.
  return static_cast<std::uint32_t>((std::uint64_t{1} << 20) -
                                    (SampleBase(bandwidth) << 20) / kClockTimesSeven);
}

std::uint32_t CofdmDemodulator::IntermediateFrequency(std::uint32_t tuner_kind,
                                                      std::uint32_t bandwidth) {
  // Pair-table tuners use 4.57 MHz for every bandwidth; the shadow-register tuner uses 3.25, 3.5
  // or 4.0 MHz, and unlisted bandwidths get 4.0.
  if (tuner_kind != tuner_kind::kShadowRegister) return kPairTableIfHz;
  constexpr std::uint32_t kShadowTunerIfs[] = {3'250'000, 3'500'000, 4'000'000};
  return kShadowTunerIfs[BandwidthIndex(bandwidth)];
}

std::uint32_t CofdmDemodulator::IfWord(std::uint32_t if_hz) {
  constexpr std::uint64_t kWordRange = std::uint64_t{1} << 22;
  // The word is the IF's share of the clock in 22 bits, negated modulo 2^22. For 4.57 MHz the
  // share is 665,554 and the word is 3,528,750. An IF of 0 (or a multiple of the clock) gives a
  // share of 0, and the outer modulo then yields 0 instead of 2^22.
  const std::uint64_t share = (std::uint64_t{if_hz % kClockHz} << 22) / kClockHz;
  return static_cast<std::uint32_t>((kWordRange - share) % kWordRange);
}

std::uint32_t CofdmDemodulator::QualityOfErrorFigure(std::uint32_t figure) {
  if (figure > kWorstFigure) return 10;
  if (figure < kBestFigure) return 100;
  // Check of the ends: 128 gives L = 224, so (6560 - 3360) / 32 = 100; 8192 gives L = 416, so 320
  // / 32 = 10. For 1024, L = 320 and the quality is 1760 / 32 = 55.
  return (6560 - 15 * Log2Times32(figure)) / 32;
}

bool CofdmDemodulator::Program(std::uint32_t bandwidth) {
  // The soft-reset field is set and then cleared before any set-up. Each list write stops at the
  // first field WriteField refuses.
  if (!WriteField(kSoftReset, 1) || !WriteField(kSoftReset, 0)) return false;
  if (!WriteFields(kSetup) || !WriteFields(kEqualizer)) return false;
  // From here on IsLocked and GetSignalQuality read the chip. The flag stays set even if a later
  // step returns false.
  SetAcquired(true);

  // WriteRegisters addresses raw registers, so page 1 is selected explicitly first; its result is
  // not checked.
  SelectPage(kCoefficientPage);
  WriteRegisters(kCoefficientRegister, CoefficientsFor(bandwidth));
  const std::uint32_t if_hz = IntermediateFrequency(board().TunerKind, bandwidth);
  const bool shadow_tuner = board().TunerKind == tuner_kind::kShadowRegister;
  // A zero IF is never used: the IF word carries the tuner's IF.
  const FieldValue words[] = {{kTimingRatio, TimingRatio(bandwidth)},
                              {kSampleRateWord, SampleRateWord(bandwidth)},
                              {kZeroIf, 0},
                              {kIfWord, IfWord(if_hz)},
                              {kShadowTunerIf, shadow_tuner ? 1u : 0u}};
  // The lists go in order (bandwidth words, tracking, then start), and && skips the rest after the
  // first failure.
  return WriteFields(words) && WriteFields(kTracking) && WriteFields(kStart);
}

std::uint32_t CofdmDemodulator::Acquire(std::uint32_t frequency, std::uint32_t bandwidth) {
  // Frequency matters only through this zero check; nothing programmed depends on its value.
  if (frequency == 0 || !Program(bandwidth)) return 0;
  // Waits at most about 50 x 20 ms; an unreadable state never equals 11, and the outcome is
  // ignored because callers read lock afterwards with IsLocked.
  PollUntil(kLockPolls, kLockPollMs, [this] { return ReadField(kState) == kLockedState; });
  return 1;
}

std::uint32_t CofdmDemodulator::IsLocked() {
  if (!Acquired()) return 0;
  // A failed read gives an empty value, which compares unequal to 11 and yields 0.
  return ReadField(kState) == kLockedState ? 1 : 0;
}

std::uint32_t CofdmDemodulator::GetSignalQuality() {
  if (!Acquired()) return 0;
  // Failed reads count as 0, so an unreadable state is below 10 and yields quality 0.
  const std::uint32_t state = ReadField(kState).value_or(0);
  const std::uint32_t figure = ReadField(kErrorFigure).value_or(0);
  if (state < kSignalFoundState) return 0;
  return QualityOfErrorFigure(figure);
}

}  // namespace tvb
