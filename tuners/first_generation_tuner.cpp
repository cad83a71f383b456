// The first-generation pair-table tuner: its plans, init tables and RF table.
#include "tuners/first_generation_tuner.h"

#include <array>

#include "bridge/sleep_ms.h"

namespace tvb {

namespace {

constexpr PairTableTuner::Protocol kProtocol{.read_back = true,
                                             .drives_if_path_pin = true,
                                             .bandwidth_is_standard = false,
                                             .rf_enable_register = 0x10,
                                             .settle_ms = 100};

// The chip needs this long powered down before it is initialized again.
constexpr std::uint32_t kPowerDownMs = 100;

using enum ResetLine;
using enum Pin13;

// By ChannelCase. In TV the chip's IF is inverted and so is the IF demodulator's; digital
// reception 500 kHz below the channel centre for the narrow-band front ends.
// Columns: reset line, pin 13, init mode, IF kHz, inverted, IF demodulator kHz and inversion,
// RF offset kHz, bandwidth MHz, listed bandwidths only, tune code.
constexpr PairTableTuner::Plans kPlans = {{
    {kNoLine, kAsIs, 0x20, 4'000, false, 7'000, 0, 1'850, 6, false, 0x20},  // FM radio
    {kNoLine, kAsIs, 0x20, 5'000, true, 11'400, 1, 1'300, 6, false, 0x20},  // group M
    {kNoLine, kAsIs, 0x26, 5'000, true, 10'400, 1, 2'625, 8, false, 0x26},  // group B/G
    {kNoLine, kAsIs, 0x26, 5'000, true, 9'700, 1, 2'625, 8, false, 0x26},   // group H
    {kNoLine, kAsIs, 0x26, 5'000, true, 9'700, 1, 2'625, 8, false, 0x26},   // group I
    {kNoLine, kAsIs, 0x26, 5'000, true, 9'700, 1, 2'625, 8, false, 0x26},   // group D/K
    {kNoLine, kAsIs, 0x26, 5'000, true, 9'700, 1, 2'625, 8, false, 0x26},   // group L
    {kNoLine, kAsIs, 0x26, 5'000, true, 9'700, 1, 2'625, 8, false, 0x26},   // no group
    {kLineB, kAsIs, 2, 5'380, false, 0, 0, 1'600, 6, false, 2},             // front end 1
    {kLineB, kAsIs, 1, 4'570, false, 0, 0, -500, 0, true, 1},               // front end 2
    {kLineB, kAsIs, 1, 4'570, false, 0, 0, -500, 8, false, 1},              // front end 3
    {kLineA, kAsIs, 2, 4'000, true, 0, 0, 1'650, 6, false, 2},              // front end 4
    {kLineB, kAsIs, 1, 4'000, false, 0, 0, -500, 0, true, 1},               // front end 5
    {},                                                                     // front end 6
}};

// Register 0x02 (the output IF) and, for digital, 0x07 and 0xA1 are patched per init mode.
constexpr std::array<RegisterPair, 31> kDigitalInit = {{
    {0x02, 0x00}, {0x03, 0x10}, {0x04, 0x10}, {0x05, 0x11}, {0x07, 0x00}, {0x92, 0xD3},
    {0x94, 0x61}, {0xA1, 0x00}, {0x30, 0x15}, {0x31, 0x17}, {0x32, 0x10}, {0x43, 0x01},
    {0x79, 0x8F}, {0x7A, 0x22}, {0x7B, 0x4C}, {0x7C, 0x20}, {0x7D, 0x4B}, {0x8F, 0x67},
    {0x98, 0x86}, {0x21, 0x80}, {0x36, 0x0B}, {0x5E, 0x60}, {0x60, 0x75}, {0x63, 0x42},
    {0x64, 0x41}, {0x68, 0x18}, {0xB4, 0x01}, {0xB9, 0x00}, {0x8D, 0x57}, {0xA0, 0x22},
    {0x01, 0x01},
}};

// Register 0x36 is written twice on purpose.
constexpr std::array<RegisterPair, 28> kAnalogInit = {{
    {0x02, 0x00}, {0x03, 0x10}, {0x04, 0x10}, {0x05, 0x11}, {0x07, 0x14}, {0x30, 0x17},
    {0x31, 0x17}, {0x36, 0x06}, {0x43, 0x01}, {0x4B, 0xD9}, {0x79, 0x6F}, {0x7A, 0x27},
    {0x7B, 0x3C}, {0x7C, 0x25}, {0x7D, 0x5A}, {0x92, 0xE3}, {0x21, 0x80}, {0x36, 0x0B},
    {0x5E, 0x60}, {0x60, 0x75}, {0x63, 0x42}, {0x64, 0x41}, {0x68, 0x18}, {0xB4, 0x01},
    {0xB9, 0x00}, {0x8D, 0x57}, {0xA0, 0x22}, {0x01, 0x01},
}};

// Digital init mode 1 is the narrow-band set-up, 2 the 6 MHz one.
constexpr bool IsDigitalInit(std::uint8_t mode) {
  return mode == 1 || mode == 2;
}
constexpr bool IsAnalogInit(std::uint8_t mode) {
  return mode == 0x20 || mode == 0x21 || mode == 0x26;
}

// Tune code 0x20 places the picture carrier 300 kHz higher in the chip's channel filter.
constexpr std::int64_t kCode20ShiftHz = 300'000;

// Band and range codes by RF frequency.
constexpr std::int64_t kLowBandEndHz = 444'000'000;
constexpr std::int64_t kMidBandEndHz = 667'000'000;
constexpr std::int64_t kLowRangeTopHz = 334'000'000;

std::uint8_t BandCode(std::int64_t rf_hz, std::uint8_t tune_code) {
  if (rf_hz < kLowBandEndHz) return 0x70;
  if (rf_hz < kMidBandEndHz) return 0x20;
  return tune_code == 0x20 || tune_code == 0x26 ? 0x30 : 0x10;
}

}  // namespace

FirstGenerationTuner::FirstGenerationTuner(const TunerParts& parts)
    : PairTableTuner(parts, kProtocol, kPlans) {}

void FirstGenerationTuner::BeginReinitialization() {
  PowerDown();
  SleepMs(kPowerDownMs);
}

void FirstGenerationTuner::InitChip(const ChannelPlan& plan) {
  SoftReset();
  const std::optional<std::uint8_t> if_register = IfRegister(plan, 0x00);
  if (!if_register) return;
  if (IsDigitalInit(plan.init_mode)) {
    const bool narrow = plan.init_mode == 1;
    const RegisterPair patches[] = {{0x02, *if_register},
                                    {0x07, static_cast<std::uint8_t>(narrow ? 0x11 : 0x12)},
                                    {0xA1, static_cast<std::uint8_t>(narrow ? 0x02 : 0x00)}};
    SendTable(kDigitalInit, patches, OnFailure::kStop);
  } else if (IsAnalogInit(plan.init_mode)) {
    const RegisterPair patches[] = {{0x02, *if_register}};
    SendTable(kAnalogInit, patches, OnFailure::kStop);
  }
}

void FirstGenerationTuner::ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz,
                                     std::uint8_t tune_code) {
  if (tune_code == 0x20) rf_hz += kCode20ShiftHz;
  const std::optional<std::uint8_t> bandwidth = BandwidthCode(tune_code, bandwidth_mhz);
  const std::optional<std::uint16_t> code = FrequencyCode(rf_hz);
  if (!bandwidth || !code) return;
  const RegisterPair table[] = {
      {0x10, 0x00},
      {0x0D, *bandwidth},
      {0x0E, Low(*code)},
      {0x0F, High(*code)},
      {0xAA, BandCode(rf_hz, tune_code)},
      {0x90, static_cast<std::uint8_t>(rf_hz <= kLowRangeTopHz ? 0x40 : 0x00)},
      {0x10, 0x01},
  };
  SendTable(table, {}, OnFailure::kContinue);
}

}  // namespace tvb
