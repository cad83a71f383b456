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

// B/G, H and I share the RF offset; H, I, D/K and L the IF demodulator's carrier.
constexpr ChannelPlan Analog(std::uint32_t dif_hz, std::int32_t rf_offset_hz,
                             std::uint32_t bandwidth_mhz) {
  return {.init_mode = kInitMode,
          .if_hz = 5'000'000,
          .dif_hz = dif_hz,
          .rf_offset_hz = rf_offset_hz,
          .bandwidth_mhz = bandwidth_mhz,
          .tune_code = kTuneCode};
}
constexpr ChannelPlan Digital(ResetLine reset, std::uint32_t if_hz, bool inverted,
                              std::int32_t rf_offset_hz, std::uint32_t bandwidth_mhz) {
  return {.reset = reset,
          .init_mode = kInitMode,
          .if_hz = if_hz,
          .inverted = inverted,
          .rf_offset_hz = rf_offset_hz,
          .bandwidth_mhz = bandwidth_mhz,
          .tune_code = kTuneCode};
}

// By ChannelCase. Bandwidth 0: Tune's argument.
constexpr PairTableTuner::Plans kPlans = {{
    {.init_mode = kInitMode,
     .if_hz = 4'000'000,
     .dif_hz = 7'000'000,
     .rf_offset_hz = 2'150'000,
     .bandwidth_mhz = 6,
     .tune_code = kTuneCode},
    Analog(8'000'000, 1'750'000, 6),
    Analog(4'900'000, 2'750'000, 8),
    Analog(4'300'000, 2'750'000, 8),
    Analog(4'300'000, 2'750'000, 8),
    Analog(4'300'000, 2'550'000, 8),
    Analog(4'300'000, 2'550'000, 8),
    {},
    Digital(ResetLine::kA, 5'380'000, false, 1'850'000, 6),
    Digital(ResetLine::kB, 4'570'000, false, 0, 0),
    Digital(ResetLine::kB, 4'570'000, false, 0, 8),
    Digital(ResetLine::kA, 4'000'000, true, 1'650'000, 6),
    Digital(ResetLine::kB, 4'000'000, false, 0, 0),
    {},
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
