// The driver's side of the tuner chips' bus protocol, for the tests.
#include "tests/sim/tuner_bus.h"

namespace tvb::sim::testing {
namespace {

// Kind 6's analog register 0x0A by tune code.
std::uint8_t Kind6Trap(std::uint8_t tune_code, std::uint32_t bandwidth_mhz) {
  // Plays the driver's side of the I2C exchange with a virtual tuner chip. Each register write is
  // its own start, write and stop message, a read-back writes the register and 0xFB and then
  // restarts for one byte, and a lone 0xFF write is the soft reset. ProbedKind refines the kind
  // named by the product id with two read-backs. ProgramRf turns an RF frequency, a bandwidth and
  // a tune code into the register sequence of the chip's kind, built from FrequencyCode,
  // BandwidthCode and, for kind 6 analog, Kind6Trap; other kinds get no writes.
  if (tune_code == 0x20) return 0x0B;
  if (tune_code == 0x21) return bandwidth_mhz <= 7 ? 0x1B : 0x2B;
  // Every other code, for example 0x24, gets 0x4B.
  return tune_code == 0x22 ? 0x3B : 0x4B;
}

}  // namespace

void WritePair(I2cSlave& chip, Pair pair) {
  const std::uint8_t bytes[] = {pair.reg, pair.value};
  chip.Start(false);
  chip.Write(bytes);
  chip.Stop();
}

void WritePairs(I2cSlave& chip, const std::vector<Pair>& pairs) {
  for (const Pair& pair : pairs) WritePair(chip, pair);
}

void SoftReset(I2cSlave& chip) {
  const std::uint8_t reset[] = {0xFF};
  chip.Start(false);
  chip.Write(reset);
  chip.Stop();
}

std::uint8_t ReadBack(I2cSlave& chip, std::uint8_t reg) {
  const std::uint8_t select[] = {reg, 0xFB};
  std::uint8_t value = 0;
  chip.Start(false);
  chip.Write(select);
  // A repeated start switches to reading without a stop, so the chip still knows which register
  // was selected.
  chip.Start(true);
  chip.Read({&value, 1});
  chip.Stop();
  return value;
}

int ProbedKind(I2cSlave& chip, int named) {
  // Kind 6 is checked first, so a chip matching both probes counts as kind 6.
  if ((ReadBack(chip, 0x17) & 0xF) == 9) return 6;
  // A named kind of 2 becomes 3 here, and any other named kind becomes 4.
  if ((ReadBack(chip, 0x16) & 0xF) == 8) return named == 2 ? 3 : 4;
  return named;
}

std::uint16_t FrequencyCode(std::uint32_t f) {
  // Adding 7,812 before dividing rounds to the nearest 15,625 Hz step. For example, 69,000,000
  // gives 4,416, exactly 69 MHz back. Sixteen bits cover up to about 1.024 GHz.
  return static_cast<std::uint16_t>((f + 7'812) / 15'625);
}

std::uint8_t BandwidthCode(std::uint8_t tune_code, std::uint32_t bandwidth_mhz) {
  constexpr std::uint8_t kDigital[] = {0x95, 0xAA, 0xBF};
  constexpr std::uint8_t kAnalog[] = {0x49, 0x5A, 0x6F};
  // The filter tables hold 6, 7 and 8 MHz only, so the bandwidth must be one of those. Code 2
  // never uses the index.
  const std::size_t index = bandwidth_mhz - 6;
  if (tune_code == 2) return 0x99;
  // Any code other than 1 and 2, 0x10 included, takes the analog filters.
  return tune_code == 1 ? kDigital[index] : kAnalog[index];
}

void ProgramRf(PairTableTunerChip& chip, std::uint32_t f, std::uint32_t bandwidth_mhz,
               std::uint8_t tune_code) {
  const std::uint16_t n = FrequencyCode(f);
  const auto low = static_cast<std::uint8_t>(n & 0xFF);
  const auto high = static_cast<std::uint8_t>(n >> 8);
  const std::uint8_t bandwidth = BandwidthCode(tune_code, bandwidth_mhz);
  // Tune codes from 0x10 up are analog.
  const bool analog = tune_code >= 0x10;
  // The 333 MHz boundary picks the band registers of kinds 3, 4 and 6.
  const bool upper = f >= 333'000'000;
  switch (chip.kind()) {
    case 2: {
      // For kind 2, below 444 MHz gives 0x70 and below 667 MHz gives 0x20. Above that, analog
      // codes 0x20 and 0x26 give 0x30 and everything else gives 0x10.
      const std::uint8_t band = f < 444'000'000                            ? 0x70
                                : f < 667'000'000                          ? 0x20
                                : (tune_code == 0x20 || tune_code == 0x26) ? 0x30
                                                                           : 0x10;
      const std::uint8_t range = f <= 334'000'000 ? 0x40 : 0x00;
      // Register 0x10 is cleared first and set last, around the other writes, and every pair is
      // read back, as the driver does for kind 2.
      for (const Pair pair :
           {Pair{0x10, 0x00}, Pair{0x0D, bandwidth}, Pair{0x0E, low}, Pair{0x0F, high},
            Pair{0xAA, band}, Pair{0x90, range}, Pair{0x10, 0x01}}) {
        WritePair(chip, pair);
        ReadBack(chip, pair.reg);
      }
      break;
    }
    case 3: {
      // For example, 200 MHz with code 0x21 gives band_a 0xC3, band_b 0x46 and band_c 0x80.
      const std::uint8_t band_a = tune_code >= 0x20 && !upper ? 0xC3 : 0xD3;
      const std::uint8_t band_b = tune_code >= 0x20 && upper ? 0x40 : 0x46;
      const std::uint8_t band_c = tune_code == 1   ? 0xC2
                                  : tune_code == 2 ? 0xC0
                                  : upper          ? 0x00
                                                   : 0x80;
      WritePair(chip, {0x28, 0x43});
      WritePairs(chip, {{0x12, 0x00},
                        {0x0F, bandwidth},
                        {0x10, low},
                        {0x11, high},
                        {0x5D, 0x00},
                        {0x5E, static_cast<std::uint8_t>(analog ? 0xA0 : 0x60)},
                        {0x9F, band_a},
                        {0xA5, band_b},
                        {0xAD, band_c},
                        {0x12, 0x01}});
      // Latch register 0x12 is toggled low and high once more after the table.
      WritePairs(chip, {{0x12, 0x00}, {0x12, 0x01}});
      if (analog) WritePair(chip, {0x28, 0x53});
      break;
    }
    case 4:
      // Kind 4 writes 0xA0 to 0x5E whatever the tune code.
      WritePairs(chip, {{0x12, 0x00},
                        {0x0F, bandwidth},
                        {0x10, low},
                        {0x11, high},
                        {0x5E, 0xA0},
                        {0x9F, static_cast<std::uint8_t>(upper ? 0xD3 : 0xC3)},
                        {0xAD, static_cast<std::uint8_t>(upper ? 0x00 : 0x80)},
                        {0xB6, static_cast<std::uint8_t>(upper && f < 444'000'000 ? 0x28 : 0x10)},
                        {0x12, 0x01}});
      break;
    case 6:
      // Digital tuning pulses 0x3B and wraps the code writes between clearing and setting latch
      // 0x13.
      if (!analog) {
        WritePairs(chip, {{0x13, 0x00},
                          {0x3B, 0xC0},
                          {0x3B, 0x80},
                          {0x10, bandwidth},
                          {0x1A, 0x05},
                          {0x11, low},
                          {0x12, high},
                          {0x13, 0x01}});
        break;
      }
      // Analog tuning adds the trap value and an upper or lower band block, and writes 0x0D to
      // 0x1A after the latch rises.
      WritePairs(chip, {{0x13, 0x00},
                        {0x3B, 0xC0},
                        {0x3B, 0x80},
                        {0x0A, Kind6Trap(tune_code, bandwidth_mhz)},
                        {0x10, bandwidth}});
      if (upper) {
        WritePairs(
            chip,
            {{0xA8, 0x40}, {0xA2, 0xD3}, {0xB0, 0x00}, {0xA6, 0x14}, {0x38, 0x04}, {0x39, 0x17}});
      } else {
        WritePairs(
            chip,
            {{0xA8, 0x46}, {0xA2, 0xC3}, {0xB0, 0x80}, {0xA6, 0x04}, {0x38, 0x03}, {0x39, 0x0D}});
      }
      WritePairs(chip, {{0x61, 0x00},
                        {0x62, 0xA0},
                        {0x1A, 0x05},
                        {0x11, low},
                        {0x12, high},
                        {0x13, 0x01},
                        {0x1A, 0x0D}});
      break;
    default:
      break;
  }
}

}  // namespace tvb::sim::testing
