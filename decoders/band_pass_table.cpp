// The band-pass filter table, designed at compile time.
#include "decoders/band_pass_table.h"

#include <cstdint>
#include <limits>

namespace tvb {
namespace {

using Table = std::array<BandPassRow, BandPassTable::kRowCount>;

constexpr std::size_t kStoredTaps = BandPassTable::kTapCount / 2;
constexpr double kKaiserBeta = 5.0;
constexpr double kFullScale = 32768.0;  // a coefficient of 1.0
constexpr double kPi = 3.14159265358979323846;

// Every frequency of the design is a whole number of 100 kHz steps and every tap sits a
// half-integer number of samples from the centre, so each phase is a whole number of
// 1/1000 turns: f x (2 x offset) / (2 x 50 MHz) = (f / 100 kHz) x (2 x offset) / 1000.
// Reducing the phase exactly in integers keeps the series below accurate.
static_assert(BandPassTable::kSampleRateHz % BandPassTable::kStepHz == 0);
static_assert((BandPassTable::kPassBandWidthHz / 2) % BandPassTable::kStepHz == 0);
constexpr std::int64_t kTurnDenominator = 2 * BandPassTable::kSampleRateHz / BandPassTable::kStepHz;
constexpr std::int64_t kHalfWidthSteps =
    BandPassTable::kPassBandWidthHz / 2 / BandPassTable::kStepHz;

// cos(2 pi x turns / kTurnDenominator) for a phase already within half a turn of 0.
constexpr double CosOfReducedTurns(std::int64_t turns) {
  const double x = 2.0 * kPi * static_cast<double>(turns) / static_cast<double>(kTurnDenominator);
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 30; ++k) {
    term *= -x * x / static_cast<double>((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}

// The cosine of every whole number of 1/1000 turns from 0 to half a turn, computed once: the
// table needs over 9000 of them, and computing each where it is needed takes more constant
// evaluation steps than clang allows. The series is even in x, so one half turn serves both
// signs of the phase.
using CosineTable = std::array<double, kTurnDenominator / 2 + 1>;
constexpr CosineTable MakeCosineTable() {
  CosineTable table{};
  for (std::size_t turns = 0; turns < table.size(); ++turns) {
    table[turns] = CosOfReducedTurns(static_cast<std::int64_t>(turns));
  }
  return table;
}
constexpr CosineTable kCosine = MakeCosineTable();

// cos(2 pi x turns / kTurnDenominator).
constexpr double CosTurns(std::int64_t turns) {
  std::int64_t reduced = turns % kTurnDenominator;
  if (reduced < 0) reduced += kTurnDenominator;
  if (2 * reduced > kTurnDenominator) reduced = kTurnDenominator - reduced;  // cos(-x) = cos(x)
  return kCosine[static_cast<std::size_t>(reduced)];
}

// sin(2 pi x turns / kTurnDenominator) = cos of a quarter turn less.
static_assert(kTurnDenominator % 4 == 0);
constexpr double SinTurns(std::int64_t turns) {
  return CosTurns(turns - kTurnDenominator / 4);
}

constexpr double Sqrt(double x) {
  if (x <= 0.0) return 0.0;
  double y = x > 1.0 ? x : 1.0;
  for (int i = 0; i < 64; ++i) y = 0.5 * (y + x / y);
  return y;
}

// The modified Bessel function of the first kind, order 0, from its power series.
constexpr double BesselI0(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= x / 2.0 / static_cast<double>(k);
    sum += term * term;
  }
  return sum;
}

// Twice the distance of stored tap n from the filter's centre, in samples (-71, -69, ..., -1).
constexpr std::int64_t TwiceOffset(std::size_t n) {
  return 2 * static_cast<std::int64_t>(n) - static_cast<std::int64_t>(BandPassTable::kTapCount - 1);
}

// The Kaiser window over the stored taps, the same for every row, so computed once.
using Window = std::array<double, kStoredTaps>;
constexpr Window MakeKaiserWindow() {
  Window window{};
  for (std::size_t n = 0; n < window.size(); ++n) {
    const double r =
        static_cast<double>(TwiceOffset(n)) / static_cast<double>(BandPassTable::kTapCount - 1);
    window[n] = BesselI0(kKaiserBeta * Sqrt(1.0 - r * r)) / BesselI0(kKaiserBeta);
  }
  return window;
}
constexpr Window kKaiserWindow = MakeKaiserWindow();

constexpr std::int16_t Quantize(double coefficient) {
  const double scaled = coefficient * kFullScale;
  const double rounded = scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5;  // half away from zero
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  constexpr double kMin = std::numeric_limits<std::int16_t>::min();
  if (rounded >= kMax) return std::numeric_limits<std::int16_t>::max();
  if (rounded <= kMin) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(rounded);
}

constexpr BandPassRow DesignRow(std::int64_t centre_steps) {
  // Ideal band-pass of tap offset m: 2 cos(2 pi f0 m / fs) sin(pi W m / fs) / (pi m).
  std::array<double, kStoredTaps> taps{};
  double centre_gain = 0.0;
  for (std::size_t n = 0; n < kStoredTaps; ++n) {
    const std::int64_t twice_offset = TwiceOffset(n);
    const double carrier = CosTurns(centre_steps * twice_offset);
    const double envelope =
        SinTurns(kHalfWidthSteps * twice_offset) / (kPi * static_cast<double>(twice_offset) / 2.0);
    taps[n] = 2.0 * carrier * envelope * kKaiserWindow[n];
    // Each stored tap stands for itself and its mirror image.
    centre_gain += 2.0 * taps[n] * carrier;
  }
  BandPassRow row{};
  for (std::size_t word = 0; word < row.size(); ++word) {
    const auto earlier = static_cast<std::uint16_t>(Quantize(taps[2 * word] / centre_gain));
    const auto later = static_cast<std::uint16_t>(Quantize(taps[2 * word + 1] / centre_gain));
    row[word] = static_cast<std::uint32_t>(earlier) << 16 | later;
  }
  return row;
}

// Words of the bridge maker's reference settings, by centre frequency and register.
struct ReferenceWord {
  std::uint32_t centre_hz;
  std::uint16_t address;
  std::uint32_t value;
};

constexpr ReferenceWord kReferenceWords[] = {
    {3'000'000, 0x348, 0x00000002},  {3'000'000, 0x34C, 0x00080012},
    {3'000'000, 0x350, 0x001E0024},  {3'000'000, 0x354, 0x001BFFF8},
    {3'000'000, 0x384, 0xF64EFB22},  {3'000'000, 0x388, 0x0105070F},
    {3'000'000, 0x38C, 0x0C460FCE},  {4'000'000, 0x348, 0x00000001},
    {4'000'000, 0x34C, 0xFFFEFFF4},  {4'000'000, 0x350, 0xFFE1FFC8},
    {4'000'000, 0x354, 0xFFBAFFCA},  {4'000'000, 0x384, 0xF0E8F341},
    {4'000'000, 0x388, 0xF919010A},  {4'000'000, 0x38C, 0x09060EE5},
    {7'000'000, 0x348, 0x00010002},  {7'000'000, 0x34C, 0x0001FFF3},
    {7'000'000, 0x350, 0xFFDEFFE2},  {7'000'000, 0x354, 0x001B0076},
    {7'000'000, 0x384, 0x0827FB22},  {7'000'000, 0x388, 0xF0EDF17A},
    {7'000'000, 0x38C, 0xFCD80AD6},  {16'000'000, 0x348, 0xFFFF0001},
    {16'000'000, 0x34C, 0x0006FFEF}, {16'000'000, 0x350, 0x00020031},
    {16'000'000, 0x354, 0xFFBAFFE8}, {16'000'000, 0x384, 0x0D55F341},
    {16'000'000, 0x388, 0xFCF6100E}, {16'000'000, 0x38C, 0xF544F8C3},
};

constexpr std::size_t RowIndex(std::uint32_t centre_hz) {
  return (centre_hz - BandPassTable::kLowestHz) / BandPassTable::kStepHz;
}

constexpr Table BuildTable() {
  Table table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] =
        DesignRow(static_cast<std::int64_t>(BandPassTable::kLowestHz / BandPassTable::kStepHz + i));
  }
  for (const ReferenceWord& word : kReferenceWords) {
    table[RowIndex(word.centre_hz)][(word.address - BandPassTable::kFirstRegister) / 4] =
        word.value;
  }
  return table;
}

constexpr Table kTable = BuildTable();

}  // namespace

const BandPassRow* BandPassTable::Find(std::uint32_t centre_hz) {
  if (centre_hz < kLowestHz || centre_hz > kHighestHz || centre_hz % kStepHz != 0) return nullptr;
  return &kTable[RowIndex(centre_hz)];
}

BandPassRow BandPassTable::Design(std::uint32_t centre_hz) {
  return DesignRow(centre_hz / kStepHz);
}

}  // namespace tvb
