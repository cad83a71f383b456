// Variant D of the pair-table tuners: its init tables, RF tables and spur windows.
#include "tuners/variant_d_tuner.h"

#include <array>
#include <span>

#include "tuners/later_generation_plans.h"

namespace tvb {

namespace {

// The base class gets 0x13 as the RF enable register and a 150 ms settle time from this;
// kRfEnableRegister below repeats 0x13 for the RF tables written here, so keep the two equal.
constexpr PairTableTuner::Protocol kProtocol{.read_back = false,
                                             .drives_if_path_pin = false,
                                             .bandwidth_is_standard = true,
                                             .rf_enable_register = 0x13,
                                             .settle_ms = 150};

// Registers 0x02, 0x2D and 0x29 are patched per init mode; 0x6F and 0x70 load a small
// table inside the chip pair by pair.
constexpr std::array<RegisterPair, 44> kAnalogInit = {{
    {0x00, 0x02}, {0x02, 0x00}, {0x05, 0x00}, {0x06, 0x10}, {0x07, 0x0A}, {0x0E, 0x00},
    {0x0F, 0x00}, {0x21, 0xA8}, {0xC8, 0x00}, {0xAF, 0xA2}, {0x1D, 0x4A}, {0xCA, 0x05},
    {0x2E, 0x7E}, {0x2D, 0x44}, {0x1B, 0xAC}, {0xAC, 0x00}, {0x2C, 0x01}, {0xAE, 0x03},
    {0x54, 0xF3}, {0x29, 0xE3}, {0x09, 0x15}, {0x1A, 0x0D}, {0x4E, 0x37}, {0x53, 0xD9},
    {0xA0, 0x88}, {0xA3, 0x3A}, {0x57, 0x62}, {0x7D, 0xAB}, {0x7F, 0x78}, {0x4B, 0x06},
    {0x5A, 0x64}, {0x7B, 0x00}, {0x7E, 0x2A}, {0x6F, 0x79}, {0x70, 0x38}, {0x6F, 0x78},
    {0x70, 0x38}, {0x6F, 0x7B}, {0x70, 0x3C}, {0x6F, 0x7C}, {0x70, 0x40}, {0x6F, 0x7A},
    {0x70, 0x24}, {0x01, 0x01},
}};

// Registers 0x02, 0x09 and 0xB0 are patched per init mode.
constexpr std::array<RegisterPair, 38> kDigitalInit = {{
    {0x00, 0x11}, {0x02, 0x00}, {0x05, 0x00}, {0x06, 0x10}, {0x07, 0x0A}, {0x0E, 0x00},
    {0x0F, 0x00}, {0x21, 0xA9}, {0xC8, 0x00}, {0xAF, 0xA2}, {0x1D, 0x4A}, {0xCA, 0x05},
    {0x2E, 0x7E}, {0x2D, 0x44}, {0x1B, 0xAC}, {0xAC, 0x00}, {0x2C, 0x01}, {0xAE, 0x03},
    {0x54, 0xF3}, {0x29, 0x23}, {0x09, 0x00}, {0x1A, 0x05}, {0x4E, 0x00}, {0x53, 0x59},
    {0xA3, 0x1A}, {0xA4, 0x51}, {0xA0, 0x0C}, {0xB0, 0x00}, {0x57, 0x17}, {0x7D, 0x6B},
    {0x7F, 0x38}, {0x4B, 0x01}, {0x5A, 0x44}, {0x7B, 0xC0}, {0x7E, 0x29}, {0x6F, 0x00},
    {0x70, 0x00}, {0x01, 0x01},
}};

// Init modes from 0x20 up take kAnalogInit with IF base 0x10; lower modes take kDigitalInit with
// IF base 0x20.
constexpr std::uint8_t kFirstAnalogMode = 0x20;
constexpr std::uint8_t kAnalogIfBase = 0x10;
constexpr std::uint8_t kDigitalIfBase = 0x20;
// Group D/K and group H set up the chip's filters differently; H also sends register 0x02 as a
// fixed value.
constexpr std::uint8_t kGroupDkMode = 0x23;
// Init mode 0x25 is group H; InitChip also switches register 0x29 to 0x23 for it.
constexpr std::uint8_t kGroupHMode = 0x25;
// Sent as register 0x02 for group H whatever IfRegister computed, though IfRegister must still
// succeed first.
constexpr std::uint8_t kGroupHIfRegister = 0x04;

// Spur windows by tune code (RF frequency, bounds inclusive).
constexpr SpurWindow kCode20Windows[] = {
    {98'850'000, 99'150'000, 0x88, 7},   {116'850'000, 117'150'000, 0x88, 7},
    {134'850'000, 135'150'000, 0x98, 7}, {152'850'000, 153'150'000, 0x98, 7},
    {170'500'000, 171'500'000, 0xBA, 7}, {188'850'000, 189'150'000, 0x23, 4},
    {218'850'000, 219'150'000, 0xD4, 7}, {260'500'000, 261'500'000, 0xCE, 7},
    {332'900'000, 332'999'999, 0x16, 4}, {333'000'000, 333'100'000, 0xD4, 7},
    {338'850'000, 339'150'000, 0x00, 4}, {344'850'000, 345'150'000, 0x1F, 4},
    {356'850'000, 357'150'000, 0x70, 7}, {374'850'000, 375'150'000, 0x00, 4},
    {380'850'000, 381'150'000, 0x00, 4}, {386'850'000, 387'150'000, 0x00, 4},
    {392'850'000, 393'150'000, 0x74, 7}, {410'850'000, 411'150'000, 0x74, 7},
    {428'850'000, 429'150'000, 0x26, 4},
};
// Bounds are inclusive, like the other window tables here; the code-0x20 table splits at
// 332'999'999 and 333'000'000, the same edge where Band switches to its high-band values.
constexpr SpurWindow kCode21Windows[] = {
    {64'000'000, 65'000'000, 0x8C, 7},   {114'000'000, 115'000'000, 0x32, 4},
    {135'000'000, 136'000'000, 0xA6, 7}, {170'000'000, 171'000'000, 0x46, 4},
    {191'000'000, 192'000'000, 0xD4, 7}, {205'000'000, 206'000'000, 0x2C, 4},
    {226'000'000, 227'000'000, 0xCE, 7}, {240'000'000, 241'000'000, 0x24, 4},
    {296'000'000, 297'000'000, 0xC4, 7}, {305'500'000, 306'500'000, 0xCE, 7},
    {313'500'000, 314'500'000, 0xC4, 7}, {329'500'000, 330'500'000, 0xB4, 7},
    {401'500'000, 402'500'000, 0xC0, 7}, {449'500'000, 450'500'000, 0x6A, 4},
    {521'500'000, 522'500'000, 0x5A, 4}, {561'500'000, 562'500'000, 0x36, 4},
    {593'500'000, 594'500'000, 0x50, 4}, {617'500'000, 618'500'000, 0x3C, 4},
    {809'500'000, 810'500'000, 0x3C, 4},
};
// Tune codes 0x22, 0x23 and 0x25.
constexpr SpurWindow kHigherCodeWindows[] = {
    {154'500'000, 155'500'000, 0xD4, 7}, {170'500'000, 171'500'000, 0x5A, 4},
    {186'500'000, 187'500'000, 0x2C, 4}, {226'500'000, 227'500'000, 0xD8, 7},
    {242'500'000, 243'500'000, 0x3C, 4}, {258'500'000, 259'500'000, 0xAC, 7},
    {298'500'000, 299'500'000, 0x4A, 4}, {521'500'000, 522'500'000, 0x5A, 4},
    {561'500'000, 562'500'000, 0x36, 4}, {593'500'000, 594'500'000, 0x50, 4},
};

// Only tune codes 0x20 to 0x23 and 0x25 have windows; any other code, such as 0x24, gets an empty
// span, so no window matches and the spur registers keep 0x00 and 0xA0.
std::span<const SpurWindow> SpurWindows(std::uint8_t tune_code) {
  if (tune_code == 0x20) return kCode20Windows;
  if (tune_code == 0x21) return kCode21Windows;
  if (tune_code == 0x22 || tune_code == 0x23 || tune_code == 0x25) return kHigherCodeWindows;
  return {};
}

// Register 0x0A: the chip's channel filter by tune code.
std::uint8_t ChannelFilter(std::uint8_t tune_code, std::uint32_t bandwidth_mhz) {
  if (tune_code == 0x20) return 0x0B;
  if (tune_code == 0x21) return bandwidth_mhz == 6 || bandwidth_mhz == 7 ? 0x1B : 0x2B;
  if (tune_code == 0x22) return 0x3B;
  return 0x4B;
}

// Registers 0xA8, 0xA2, 0xB0, 0xA6, 0x38 and 0x39: the synthesizer's band.
using BandValues = std::array<std::uint8_t, 6>;
// Frequencies at or above 333 MHz, 333'000'000 included, take the high-band values.
constexpr std::int64_t kHighBandStartHz = 333'000'000;
constexpr std::int64_t kVhfHighStartHz = 131'000'000;
constexpr std::int64_t kVhfHighEndHz = 230'999'999;
BandValues Band(std::int64_t rf_hz) {
  if (rf_hz >= kHighBandStartHz) return {0x40, 0xD3, 0x00, 0x14, 0x04, 0x17};
  // For example, 175'250'000 Hz is inside 131'000'000..230'999'999, so register 0x38 gets 0x01;
  // 100'000'000 Hz is outside it and gets 0x03. The other five values are the same for the whole
  // low band.
  const bool vhf_high = rf_hz >= kVhfHighStartHz && rf_hz <= kVhfHighEndHz;
  return {0x46, 0xC3, 0x80, 0x04, static_cast<std::uint8_t>(vhf_high ? 0x01 : 0x03), 0x0D};
}

constexpr std::uint8_t kRfEnableRegister = 0x13;
// Written to register 0x10 when BandwidthCode has no entry for the column and bandwidth.
constexpr std::uint8_t kFallbackBandwidthCode = 0x15;
// The analog RF table looks its bandwidth up under column 0x20 for every analog tune code. The
// digital table uses the tune code itself as the column.
constexpr std::uint8_t kAnalogBandwidthColumn = 0x20;
// Register 0x1A: 0x05 while the RF table is sent, 0x0D after an analog one.
constexpr std::uint8_t kAgcRegister = 0x1A;

}  // namespace

// The reception plans come from the shared later-generation tables rather than a local Plans
// array.
VariantDTuner::VariantDTuner(const TunerParts& parts)
    : PairTableTuner(parts, kProtocol, later_generation::kVariantDPlans) {}

void VariantDTuner::BeginReinitialization() {
  SoftReset();
}

// If IfRegister gives no value, nothing is written to the chip.
void VariantDTuner::InitChip(const ChannelPlan& plan) {
  const bool analog = plan.init_mode >= kFirstAnalogMode;
  std::optional<std::uint8_t> if_register =
      IfRegister(plan, analog ? kAnalogIfBase : kDigitalIfBase);
  if (!if_register) return;
  if (!analog) {
    // Digital init mode 1 writes 0x01 to register 0x09 and 0xC2 to register 0xB0. Every other
    // digital mode writes 0x02 and 0xC0.
    const bool narrow = plan.init_mode == 1;
    const RegisterPair patches[] = {{0x02, *if_register},
                                    {0x09, static_cast<std::uint8_t>(narrow ? 0x01 : 0x02)},
                                    {0xB0, static_cast<std::uint8_t>(narrow ? 0xC2 : 0xC0)}};
    SendTable(kDigitalInit, patches, OnFailure::kStop);
    return;
  }
  // This override comes after the check above, so a group H plan still needs a valid IF from
  // IfRegister.
  if (plan.init_mode == kGroupHMode) if_register = kGroupHIfRegister;
  // The table already holds 0x44 at 0x2D and 0xE3 at 0x29. The patches change them only for D/K
  // (0x2D becomes 0x4C) and H (0x29 becomes 0x23).
  const RegisterPair patches[] = {
      {0x02, *if_register},
      {0x2D, static_cast<std::uint8_t>(plan.init_mode == kGroupDkMode ? 0x4C : 0x44)},
      {0x29, static_cast<std::uint8_t>(plan.init_mode == kGroupHMode ? 0x23 : 0xE3)}};
  SendTable(kAnalogInit, patches, OnFailure::kStop);
}

void VariantDTuner::ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz,
                              std::uint8_t tune_code) {
  // A frequency with no code writes nothing, not even the RF disable.
  const std::optional<std::uint16_t> code = FrequencyCode(rf_hz);
  if (!code) return;
  // The tune code alone picks the table; the plan's init mode is not consulted here.
  if (IsAnalogTuneCode(tune_code)) {
    ProgramAnalogRf(rf_hz, *code, bandwidth_mhz, tune_code);
  } else {
    ProgramDigitalRf(*code, bandwidth_mhz, tune_code);
  }
}

void VariantDTuner::ProgramDigitalRf(std::uint16_t code, std::uint32_t bandwidth_mhz,
                                     std::uint8_t tune_code) {
  // The chip is disabled, register 0x3B is written 0xC0 then 0x80, and the frequency bytes are
  // loaded before the final enable. Register 0x1A stays at 0x05 afterwards on this path.
  const RegisterPair table[] = {
      {kRfEnableRegister, 0x00},
      {0x3B, 0xC0},
      {0x3B, 0x80},
      {0x10, BandwidthCode(tune_code, bandwidth_mhz).value_or(kFallbackBandwidthCode)},
      {kAgcRegister, 0x05},
      {0x11, Low(code)},
      {0x12, High(code)},
      {kRfEnableRegister, 0x01},
  };
  SendTable(table, {}, OnFailure::kStop);
}

void VariantDTuner::ProgramAnalogRf(std::int64_t rf_hz, std::uint16_t code,
                                    std::uint32_t bandwidth_mhz, std::uint8_t tune_code) {
  // Outside every window, register 0x61 gets 0x00 and register 0x62 the plain 0xA0. A matching
  // window supplies 0x61 and folds its variant into 0x62.
  std::uint8_t spur = 0x00;
  std::uint8_t companion = 0xA0;
  if (const SpurWindow* window = FindSpurWindow(SpurWindows(tune_code), rf_hz)) {
    spur = window->value;
    companion = WithSpurVariant(companion, window->variant);
  }
  const BandValues band = Band(rf_hz);
  // This follows the same disable, 0x3B and enable framing as the digital table, with the channel
  // filter, band and spur registers added before the frequency bytes.
  const RegisterPair table[] = {
      {kRfEnableRegister, 0x00},
      {0x3B, 0xC0},
      {0x3B, 0x80},
      {0x0A, ChannelFilter(tune_code, bandwidth_mhz)},
      {0x10, BandwidthCode(kAnalogBandwidthColumn, bandwidth_mhz).value_or(kFallbackBandwidthCode)},
      {0xA8, band[0]},
      {0xA2, band[1]},
      {0xB0, band[2]},
      {0xA6, band[3]},
      {0x38, band[4]},
      {0x39, band[5]},
      {0x61, spur},
      {0x62, companion},
      {kAgcRegister, 0x05},
      {0x11, Low(code)},
      {0x12, High(code)},
      {kRfEnableRegister, 0x01},
  };
  SendTable(table, {}, OnFailure::kStop);
  // Only the analog path raises register 0x1A to 0x0D after the table.
  WritePair(kAgcRegister, 0x0D);
}

}  // namespace tvb
