// The band-pass filter table: the bridge maker's words, the rows' coverage, and the frequency
// response of every designed row.
#include "decoders/band_pass_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <set>

namespace tvb {
namespace {

// Sampling rate that Gain evaluates the taps against; half of it, 25 MHz, is the top of the
// stop-band sweep below.
constexpr double kSampleRateHz = 50e6;
constexpr double kMHz = 1e6;

// The 72 taps of a row: each word holds two signed 16-bit coefficients (1.0 = 32768), the
// earlier tap in the high half; the 36 stored taps are mirrored about the centre.
std::array<double, 72> Taps(const BandPassRow& row) {
  // Zero-initialised, then the word loop fills the stored half and the mirror loop copies it, so
  // every one of the 72 taps is written before Gain reads it.
  std::array<double, 72> taps{};
  for (std::size_t word = 0; word < row.size(); ++word) {
    // The cast to std::int16_t makes halves from 0x8000 up negative: a half of 0xFFFF gives
    // -1/32768 and a half of 0x4000 gives 0.5.
    taps[2 * word] = static_cast<std::int16_t>(row[word] >> 16) / 32768.0;
    taps[2 * word + 1] = static_cast<std::int16_t>(row[word] & 0xFFFF) / 32768.0;
  }
  // Copies tap n to tap 71 - n (0 to 71, ..., 35 to 36), so the 72-tap response is symmetric and
  // has linear phase.
  for (std::size_t n = 0; n < 36; ++n) taps[71 - n] = taps[n];
  return taps;
}

// |H(f)| of the filter at 50 MHz sampling.
double Gain(const BandPassRow& row, double frequency_hz) {
  // Evaluates the filter's DTFT, the sum of taps[n]·e^(-j2πfn/fs), at one frequency. Taking the
  // magnitude drops the linear-phase delay, so only the amplitude is compared. At f = 0 the result
  // is the absolute sum of the taps.
  const std::array<double, 72> taps = Taps(row);
  std::complex<double> sum = 0;
  for (std::size_t n = 0; n < taps.size(); ++n) {
    sum += taps[n] * std::polar(1.0, -2 * std::numbers::pi * frequency_hz * static_cast<double>(n) /
                                         kSampleRateHz);
  }
  return std::abs(sum);
}

// Amplitude ratio in decibels: a gain of 0.5 gives about -6.02 dB. A gain of exactly 0 gives minus
// infinity, which still passes the EXPECT_LT against -45.
double Decibels(double gain) {
  return 20 * std::log10(gain);
}

// A word whose value in the stored table is fixed independently of Design. The address maps to a
// word index as (address - 0x348) / 4, so 0x348 is word 0, 0x354 word 3, 0x384 word 15 and 0x38C
// word 17.
struct ReferenceWord {
  std::uint32_t centre_hz;
  std::uint16_t address;
  std::uint32_t value;
};

// Seven words for each of four centres, the indices 0 to 3 and 15 to 17 of those rows.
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

// Linear search over kReferenceWords, using the same address-to-index rule as the table test, so
// those words can be skipped when rows are compared with Design.
bool IsReference(std::uint32_t centre_hz, std::size_t word) {
  for (const ReferenceWord& reference : kReferenceWords) {
    if (reference.centre_hz == centre_hz && (reference.address - 0x348u) / 4 == word) return true;
  }
  return false;
}

// Every reference centre must have a row, and the stored word must equal the reference value
// exactly.
TEST(BandPassTableTest, ReferenceWordsAreKept) {
  for (const ReferenceWord& reference : kReferenceWords) {
    SCOPED_TRACE(::testing::Message()
                 << reference.centre_hz << " Hz, register 0x" << std::hex << reference.address);
    const BandPassRow* row = BandPassTable::Find(reference.centre_hz);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[(reference.address - 0x348u) / 4], reference.value);
  }
}

// From 3.0 to 16.0 MHz in 100 kHz steps there are 131 frequencies; 131 distinct pointers means no
// two frequencies share a row. Off-grid values such as 3.05 MHz, 2.999999 MHz or 16.000001 MHz
// must give nullptr, so Find accepts only exact grid points.
TEST(BandPassTableTest, OneRowPer100kHzFrom3To16MHz) {
  std::set<const BandPassRow*> rows;
  for (std::uint32_t hz = 3'000'000; hz <= 16'000'000; hz += 100'000) {
    const BandPassRow* row = BandPassTable::Find(hz);
    ASSERT_NE(row, nullptr) << hz;
    rows.insert(row);
  }
  EXPECT_EQ(rows.size(), 131u);
  for (std::uint32_t hz : {0u, 2'900'000u, 2'999'999u, 3'050'000u, 7'050'000u, 16'000'001u,
                           16'100'000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(BandPassTable::Find(hz), nullptr) << hz;
  }
}

// Rows hold the design, apart from the reference words.
TEST(BandPassTableTest, RowsAreTheDesignBesidesTheReferenceWords) {
  // Design computes a row by value; only words outside the reference set must match it bit for
  // bit.
  for (std::uint32_t hz = 3'000'000; hz <= 16'000'000; hz += 100'000) {
    const BandPassRow& row = *BandPassTable::Find(hz);
    const BandPassRow design = BandPassTable::Design(hz);
    for (std::size_t word = 0; word < row.size(); ++word) {
      if (IsReference(hz, word)) continue;
      EXPECT_EQ(row[word], design[word]) << hz << " Hz, word " << word;
    }
  }
}

// Checks the computed design rather than the stored table, so the reference words do not affect
// these bounds.
TEST(BandPassTableTest, DesignedRowsPassTheirBandAndStopTheRest) {
  for (std::uint32_t hz = 3'000'000; hz <= 16'000'000; hz += 100'000) {
    SCOPED_TRACE(::testing::Message() << hz << " Hz");
    const BandPassRow row = BandPassTable::Design(hz);
    const double centre = hz;
    // Unity gain at the centre, within 0.005.
    EXPECT_NEAR(Gain(row, centre), 1.0, 0.005);
    // Flat within 0.25 dB over the middle megahertz.
    for (double offset = -0.5 * kMHz; offset <= 0.5 * kMHz; offset += 0.1 * kMHz) {
      EXPECT_NEAR(Decibels(Gain(row, centre + offset)), 0.0, 0.25) << offset;
    }
    // Half the amplitude at the band edges, 1.5 MHz either side.
    EXPECT_NEAR(Gain(row, centre - 1.5 * kMHz), 0.5, 0.03);
    // 0.5 ± 0.03 corresponds to roughly -6 dB at 1.5 MHz from the centre.
    EXPECT_NEAR(Gain(row, centre + 1.5 * kMHz), 0.5, 0.03);
    // At least 45 dB down 3 MHz and more away, up to half the sampling rate.
    for (double f = 0; f <= kSampleRateHz / 2; f += 0.05 * kMHz) {
      // Skips the band within 3 MHz of the centre: for a 3 MHz row that is 0 to 6 MHz, for a 16
      // MHz row 13 to 19 MHz. Every other 50 kHz point up to 25 MHz is checked.
      if (std::abs(f - centre) < 3 * kMHz) continue;
      // -45 dB is an amplitude below about 0.0056.
      EXPECT_LT(Decibels(Gain(row, f)), -45.0) << f;
    }
  }
}

TEST(BandPassTableTest, RowsDifferFromTheirNeighbours) {
  for (std::uint32_t hz = 3'000'000; hz < 16'000'000; hz += 100'000) {
    // Rows are compared by value, not by pointer; the loop stops below 16 MHz, so the last pair is
    // 15.9 and 16.0 MHz.
    EXPECT_NE(*BandPassTable::Find(hz), *BandPassTable::Find(hz + 100'000)) << hz;
  }
}

}  // namespace
}  // namespace tvb
