// Variant B of the pair-table tuners: its init tables, RF sequence and spur windows.
#include "tuners/variant_b_tuner.h"

#include <array>
#include <span>

#include "bridge/sleep_ms.h"
#include "tuners/later_generation_plans.h"

namespace tvb {

namespace {

constexpr PairTableTuner::Protocol kProtocol{.read_back = false,
                                             .drives_if_path_pin = false,
                                             .bandwidth_is_standard = true,
                                             .rf_enable_register = 0x12,
                                             .settle_ms = 100};

// Registers 0x02, 0x09, 0x0A and 0x82 to 0x85 are patched per init mode.
constexpr std::array<RegisterPair, 32> kAnalogInit = {{
    {0x00, 0x03}, {0x02, 0x00}, {0x05, 0x00}, {0x06, 0x10}, {0x07, 0x0A}, {0x0D, 0x00},
    {0x0E, 0x00}, {0x20, 0xA8}, {0x09, 0x00}, {0x0A, 0x00}, {0x19, 0x0D}, {0x1A, 0xAC},
    {0x31, 0x01}, {0x33, 0x1B}, {0x37, 0x07}, {0x47, 0x37}, {0x4C, 0xD5}, {0x54, 0x46},
    {0x7A, 0x6B}, {0x7B, 0x29}, {0x7C, 0x38}, {0x7D, 0x27}, {0x7E, 0x16}, {0x81, 0x60},
    {0x82, 0x00}, {0x83, 0x00}, {0x84, 0x00}, {0x85, 0x00}, {0xAC, 0xA2}, {0xC5, 0x00},
    {0xC7, 0x01}, {0x01, 0x01},
}};

// Registers 0x02 and 0x09 are patched per init mode.
constexpr std::array<RegisterPair, 34> kDigitalInit = {{
    {0x00, 0x10}, {0x02, 0x00}, {0x05, 0x00}, {0x06, 0x10}, {0x07, 0x0A}, {0x0D, 0x00},
    {0x0E, 0x00}, {0x20, 0xA9}, {0x09, 0x00}, {0x1A, 0xAC}, {0x9D, 0x0C}, {0xA1, 0x61},
    {0x0A, 0x00}, {0x19, 0x05}, {0x31, 0x17}, {0x33, 0x16}, {0x37, 0x0B}, {0x47, 0x00},
    {0x4C, 0x59}, {0x54, 0x41}, {0x7A, 0x6F}, {0x7B, 0x27}, {0x7C, 0x3C}, {0x7D, 0x25},
    {0x7E, 0x5A}, {0x81, 0x63}, {0x82, 0x00}, {0x83, 0x00}, {0x84, 0x00}, {0x85, 0x00},
    {0xAC, 0xA2}, {0xC5, 0x00}, {0xC7, 0x00}, {0x01, 0x01},
}};

// The analog set-up per init mode 0x20 to 0x25: registers 0x09 and 0x0A, then the four
// channel-filter trims 0x82 to 0x85.
struct AnalogSetup {
  std::uint8_t reg09;
  std::uint8_t reg0a;
  std::array<std::uint8_t, 4> trims;
};
constexpr std::array<AnalogSetup, 6> kAnalogSetups = {{
    {0x15, 0x01, {0x22, 0x08, 0xAA, 0x15}},
    {0x15, 0x21, {0x18, 0x0E, 0x0E, 0x16}},
    {0x15, 0x31, {}},
    {0x15, 0x41, {}},
    {0x06, 0x41, {}},
    {0x06, 0x41, {}},
}};
constexpr std::uint8_t kFirstAnalogMode = 0x20;

// Register 0x02's base: the analog output, or the digital one.
constexpr std::uint8_t kAnalogIfBase = 0x10;
constexpr std::uint8_t kDigitalIfBase = 0x20;

// Spur windows by tune code (RF frequency, bounds inclusive).
constexpr SpurWindow kCode20Windows[] = {
    {56'500'000, 57'500'000, 0x00, 4},   {62'500'000, 63'500'000, 0x7E, 7},
    {78'500'000, 79'500'000, 0x50, 4},   {98'500'000, 99'500'000, 0x9C, 7},
    {116'500'000, 117'500'000, 0xB0, 7}, {218'500'000, 219'500'000, 0xC4, 7},
    {236'500'000, 237'500'000, 0xC4, 7}, {254'500'000, 255'500'000, 0xC4, 7},
    {272'500'000, 273'500'000, 0xC4, 7}, {290'500'000, 291'500'000, 0xC4, 7},
    {434'500'000, 435'500'000, 0xC4, 7}, {506'500'000, 507'500'000, 0xC4, 7},
    {560'500'000, 561'500'000, 0x9C, 7}, {770'500'000, 771'500'000, 0xD8, 7},
};
constexpr SpurWindow kCode21Windows[] = {
    {64'000'000, 65'000'000, 0xB0, 7},   {78'000'000, 79'000'000, 0x5A, 4},
    {98'500'000, 100'000'000, 0xA6, 7},  {114'000'000, 115'000'000, 0x3C, 4},
    {261'000'000, 262'000'000, 0xBA, 7}, {305'500'000, 306'500'000, 0xD8, 7},
    {401'500'000, 402'500'000, 0x28, 4}, {561'500'000, 562'500'000, 0x28, 4},
    {585'500'000, 586'500'000, 0xD8, 7},
};
constexpr SpurWindow kHigherCodeWindows[] = {
    {60'000'000, 61'000'000, 0x64, 4},   {79'500'000, 80'500'000, 0x8C, 4},
    {114'500'000, 115'500'000, 0x50, 4}, {306'500'000, 307'500'000, 0xD8, 7},
    {330'500'000, 331'500'000, 0x1E, 4}, {561'500'000, 562'500'000, 0x28, 4},
    {585'500'000, 586'500'000, 0xD8, 7},
};

std::span<const SpurWindow> SpurWindows(std::uint8_t tune_code) {
  if (tune_code == 0x20) return kCode20Windows;
  if (tune_code == 0x21) return kCode21Windows;
  return kHigherCodeWindows;
}

// Registers 0x9F, 0xA5 and 0xAD: the synthesizer's band.
using BandValues = std::array<std::uint8_t, 3>;
constexpr std::int64_t kLowBandTopHz = 333'000'000;
BandValues Band(std::int64_t rf_hz, std::uint8_t tune_code) {
  if (tune_code == 1) return {0xD3, 0x46, 0xC2};
  if (tune_code == 2) return {0xD3, 0x46, 0xC0};
  if (rf_hz <= kLowBandTopHz) return {0xC3, 0x46, 0x80};
  return {0xD3, 0x40, 0x00};
}

// Register 0x5E before the spur patch: 0xA0 for tune codes 0x20 to 0x23 and 0x25.
constexpr std::uint8_t SpurCompanion(std::uint8_t tune_code) {
  const bool analog = (tune_code >= 0x20 && tune_code <= 0x23) || tune_code == 0x25;
  return analog ? 0xA0 : 0x60;
}

// Register 0x28 goes to 0x43 before every RF table and to 0x53 after it for tune codes 0x20
// to 0x23.
constexpr std::uint8_t kRfControlRegister = 0x28;
constexpr std::uint8_t kRfEnableRegister = 0x12;
constexpr std::uint32_t kRfRestartMs = 50;
// Used when the tune code has no code for the bandwidth.
constexpr std::uint8_t kFallbackBandwidthCode = 0x15;

}  // namespace

VariantBTuner::VariantBTuner(const TunerParts& parts)
    : PairTableTuner(parts, kProtocol, later_generation::kVariantBPlans) {}

void VariantBTuner::BeginReinitialization() {
  SoftReset();
}

void VariantBTuner::InitChip(const ChannelPlan& plan) {
  const bool analog = plan.init_mode >= kFirstAnalogMode;
  const std::optional<std::uint8_t> if_register =
      IfRegister(plan, analog ? kAnalogIfBase : kDigitalIfBase);
  if (!if_register) return;
  if (!analog) {
    const RegisterPair patches[] = {
        {0x02, *if_register}, {0x09, static_cast<std::uint8_t>(plan.init_mode == 1 ? 0x01 : 0x02)}};
    SendTable(kDigitalInit, patches, OnFailure::kStop);
    return;
  }
  const std::size_t index = plan.init_mode - kFirstAnalogMode;
  if (index >= kAnalogSetups.size()) return;
  const AnalogSetup& setup = kAnalogSetups[index];
  const RegisterPair patches[] = {
      {0x02, *if_register},   {0x09, setup.reg09},    {0x0A, setup.reg0a},   {0x82, setup.trims[0]},
      {0x83, setup.trims[1]}, {0x84, setup.trims[2]}, {0x85, setup.trims[3]}};
  SendTable(kAnalogInit, patches, OnFailure::kStop);
}

void VariantBTuner::ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz,
                              std::uint8_t tune_code) {
  const std::optional<std::uint16_t> code = FrequencyCode(rf_hz);
  if (!code) return;
  WritePair(kRfControlRegister, 0x43);

  std::uint8_t spur = 0x00;
  std::uint8_t companion = SpurCompanion(tune_code);
  if (IsAnalogTuneCode(tune_code)) {
    if (const SpurWindow* window = FindSpurWindow(SpurWindows(tune_code), rf_hz)) {
      spur = window->value;
      companion = WithSpurVariant(companion, window->variant);
    }
  }
  const BandValues band = Band(rf_hz, tune_code);
  const RegisterPair table[] = {
      {kRfEnableRegister, 0x00},
      {0x0F, BandwidthCode(tune_code, bandwidth_mhz).value_or(kFallbackBandwidthCode)},
      {0x10, Low(*code)},
      {0x11, High(*code)},
      {0x5D, spur},
      {0x5E, companion},
      {0x9F, band[0]},
      {0xA5, band[1]},
      {0xAD, band[2]},
      {kRfEnableRegister, 0x01},
  };
  SendTable(table, {}, OnFailure::kStop);
  // The synthesizer is restarted once more after it first settled.
  SleepMs(kRfRestartMs);
  WritePair(kRfEnableRegister, 0x00);
  WritePair(kRfEnableRegister, 0x01);
  SleepMs(kRfRestartMs);
  if (tune_code >= 0x20 && tune_code <= 0x23) WritePair(kRfControlRegister, 0x53);
}

}  // namespace tvb
