// Variant C of the pair-table tuners: its plans, init table and RF table.
#include "tuners/variant_c_tuner.h"

#include <array>

namespace tvb {

namespace {

constexpr PairTableTuner::Protocol kProtocol{.read_back = false,
                                             .drives_if_path_pin = true,
                                             .bandwidth_is_standard = false,
                                             .rf_enable_register = 0x12,
                                             .settle_ms = 100};

// The chip's init table does not depend on the mode: one init mode and one tune code.
constexpr std::uint8_t kInitMode = 0x10;
constexpr std::uint8_t kTuneCode = 0x10;

using enum ResetLine;
using enum Pin13;

// By ChannelCase. Columns: reset line, pin 13, init mode, IF kHz, inverted, IF demodulator kHz
// and inversion, RF offset kHz, bandwidth MHz, listed bandwidths only, tune code.
constexpr PairTableTuner::Plans kPlans = {{
    {kNoLine, kAsIs, kInitMode, 4'000, false, 7'000, 0, 2'150, 6, false, kTuneCode},  // FM
    {kNoLine, kAsIs, kInitMode, 5'000, false, 8'000, 0, 1'750, 6, false, kTuneCode},  // M
    {kNoLine, kAsIs, kInitMode, 5'000, false, 4'900, 0, 2'750, 8, false, kTuneCode},  // B/G
    {kNoLine, kAsIs, kInitMode, 5'000, false, 4'300, 0, 2'750, 8, false, kTuneCode},  // H
    {kNoLine, kAsIs, kInitMode, 5'000, false, 4'300, 0, 2'750, 8, false, kTuneCode},  // I
    {kNoLine, kAsIs, kInitMode, 5'000, false, 4'300, 0, 2'550, 8, false, kTuneCode},  // D/K
    {kNoLine, kAsIs, kInitMode, 5'000, false, 4'300, 0, 2'550, 8, false, kTuneCode},  // L
    {},                                                                               // none
    {kLineA, kAsIs, kInitMode, 5'380, false, 0, 0, 1'850, 6, false, kTuneCode},       // type 1
    {kLineB, kAsIs, kInitMode, 4'570, false, 0, 0, 0, 0, false, kTuneCode},           // type 2
    {kLineB, kAsIs, kInitMode, 4'570, false, 0, 0, 0, 8, false, kTuneCode},           // type 3
    {kLineA, kAsIs, kInitMode, 4'000, true, 0, 0, 1'650, 6, false, kTuneCode},        // type 4
    {kLineB, kAsIs, kInitMode, 4'000, false, 0, 0, 0, 0, false, kTuneCode},           // type 5
    {},                                                                               // type 6
}};

// Register 0x02 is patched for the output IF.
constexpr std::array<RegisterPair, 12> kInit = {{
    {0x02, 0x00},
    {0x05, 0x00},
    {0x06, 0x10},
    {0x07, 0x0A},
    {0x09, 0x04},
    {0x1A, 0xAC},
    {0x47, 0x37},
    {0x54, 0x46},
    {0xAC, 0xA2},
    {0xC5, 0x00},
    {0xC7, 0x01},
    {0x01, 0x01},
}};
constexpr std::uint8_t kIfBase = 0x20;

constexpr std::int64_t kLowBandEndHz = 333'000'000;
constexpr std::int64_t kMidBandEndHz = 444'000'000;
constexpr std::uint8_t kFallbackBandwidthCode = 0x15;
// The analog column of the bandwidth table serves every channel of this chip.
constexpr std::uint8_t kBandwidthColumn = 0x20;

}  // namespace

VariantCTuner::VariantCTuner(const TunerParts& parts) : PairTableTuner(parts, kProtocol, kPlans) {}

void VariantCTuner::BeginReinitialization() {
  SoftReset();
}

void VariantCTuner::InitChip(const ChannelPlan& plan) {
  const std::optional<std::uint8_t> if_register = IfRegister(plan, kIfBase);
  if (!if_register) return;
  const RegisterPair patches[] = {{0x02, *if_register}};
  SendTable(kInit, patches, OnFailure::kStop);
}

void VariantCTuner::ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz, std::uint8_t) {
  const std::optional<std::uint16_t> code = FrequencyCode(rf_hz);
  if (!code) return;
  const bool low_band = rf_hz < kLowBandEndHz;
  const bool mid_band = !low_band && rf_hz < kMidBandEndHz;
  const RegisterPair table[] = {
      {0x12, 0x00},
      {0x0F, BandwidthCode(kBandwidthColumn, bandwidth_mhz).value_or(kFallbackBandwidthCode)},
      {0x10, Low(*code)},
      {0x11, High(*code)},
      {0x5E, 0xA0},
      {0x9F, static_cast<std::uint8_t>(low_band ? 0xC3 : 0xD3)},
      {0xAD, static_cast<std::uint8_t>(low_band ? 0x80 : 0x00)},
      {0xB6, static_cast<std::uint8_t>(mid_band ? 0x28 : 0x10)},
      {0x12, 0x01},
  };
  SendTable(table, {}, OnFailure::kStop);
}

}  // namespace tvb
