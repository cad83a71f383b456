// How variants B and D receive each channel: they share the plans for FM radio, analog TV and
// most front ends, and differ only for front-end types 2, 5 and 6.
#pragma once

#include <cstddef>

#include "tuners/pair_table_tuner.h"

namespace tvb {

namespace later_generation {

constexpr std::size_t Index(ChannelCase channel) {
  return static_cast<std::size_t>(channel);
}

// By ChannelCase. The chip's analog output IF is 5 MHz for every standard; the IF
// demodulator's carrier depends on the group. Standards of no group and front-end type 6
// program nothing.
inline constexpr PairTableTuner::Plans kVariantBPlans = {{
    // FM radio.
    {.init_mode = 0x20,
     .if_hz = 4'000'000,
     .dif_hz = 7'000'000,
     .rf_offset_hz = 2'150'000,
     .bandwidth_mhz = 6,
     .tune_code = 0x20},
    // Groups M, B/G, H, I, D/K, L.
    {.init_mode = 0x20,
     .if_hz = 5'000'000,
     .dif_hz = 8'000'000,
     .rf_offset_hz = 1'750'000,
     .bandwidth_mhz = 6,
     .tune_code = 0x20},
    {.init_mode = 0x21,
     .if_hz = 5'000'000,
     .dif_hz = 4'900'000,
     .rf_offset_hz = 2'750'000,
     .bandwidth_mhz = 8,
     .tune_code = 0x21},
    {.init_mode = 0x25,
     .if_hz = 5'000'000,
     .dif_hz = 4'300'000,
     .rf_offset_hz = 2'750'000,
     .bandwidth_mhz = 8,
     .tune_code = 0x25},
    {.init_mode = 0x22,
     .if_hz = 5'000'000,
     .dif_hz = 4'300'000,
     .rf_offset_hz = 2'850'000,
     .bandwidth_mhz = 8,
     .tune_code = 0x22},
    {.init_mode = 0x23,
     .if_hz = 5'000'000,
     .dif_hz = 4'300'000,
     .rf_offset_hz = 2'550'000,
     .bandwidth_mhz = 8,
     .tune_code = 0x23},
    {.init_mode = 0x24,
     .if_hz = 5'000'000,
     .dif_hz = 4'300'000,
     .rf_offset_hz = 2'550'000,
     .bandwidth_mhz = 8,
     .tune_code = 0x23},
    // No group.
    {},
    // Front-end types 1 to 6.
    {.reset = ResetLine::kA,
     .pin13 = Pin13::kHigh,
     .init_mode = 2,
     .if_hz = 5'380'000,
     .rf_offset_hz = 1'850'000,
     .bandwidth_mhz = 6,
     .tune_code = 2},
    {.reset = ResetLine::kB,
     .pin13 = Pin13::kLow,
     .init_mode = 1,
     .if_hz = 4'570'000,
     .rf_offset_hz = -200'000,
     .listed_bandwidth_only = true,
     .tune_code = 1},
    {.reset = ResetLine::kB,
     .init_mode = 1,
     .if_hz = 4'570'000,
     .bandwidth_mhz = 8,
     .tune_code = 1},
    {.reset = ResetLine::kA,
     .init_mode = 2,
     .if_hz = 4'000'000,
     .inverted = true,
     .rf_offset_hz = 1'650'000,
     .bandwidth_mhz = 6,
     .tune_code = 2},
    {.reset = ResetLine::kB,
     .init_mode = 1,
     .if_hz = 4'000'000,
     .rf_offset_hz = -200'000,
     .tune_code = 1},
    {},
}};

// Variant D tunes front-end types 2 and 5 on the channel frequency itself (type 5 always
// 8 MHz wide) and also receives type 6, on a 6 MHz inverted IF.
constexpr PairTableTuner::Plans VariantDPlans() {
  PairTableTuner::Plans plans = kVariantBPlans;
  ChannelPlan& type2 = plans[Index(ChannelCase::kFrontEndType2)];
  type2.rf_offset_hz = 0;
  type2.listed_bandwidth_only = false;
  ChannelPlan& type5 = plans[Index(ChannelCase::kFrontEndType5)];
  type5.rf_offset_hz = 0;
  type5.bandwidth_mhz = 8;
  plans[Index(ChannelCase::kFrontEndType6)] = {.reset = ResetLine::kA,
                                               .pin13 = Pin13::kHigh,
                                               .init_mode = 2,
                                               .if_hz = 6'000'000,
                                               .inverted = true,
                                               .rf_offset_hz = 1'750'000,
                                               .bandwidth_mhz = 6,
                                               .tune_code = 2};
  return plans;
}

inline constexpr PairTableTuner::Plans kVariantDPlans = VariantDPlans();

}  // namespace later_generation

}  // namespace tvb
