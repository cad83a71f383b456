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

using enum ResetLine;
using enum Pin13;

// By ChannelCase. The chip's analog output IF is 5 MHz for every standard; the IF
// demodulator's carrier depends on the group. Standards of no group and front-end type 6
// program nothing.
// Columns: reset line, pin 13, init mode, IF kHz, inverted, IF demodulator kHz and inversion,
// RF offset kHz, bandwidth MHz, listed bandwidths only, tune code.
inline constexpr PairTableTuner::Plans kVariantBPlans = {{
    {kNoLine, kAsIs, 0x20, 4'000, false, 7'000, 0, 2'150, 6, false, 0x20},  // FM radio
    {kNoLine, kAsIs, 0x20, 5'000, false, 8'000, 0, 1'750, 6, false, 0x20},  // group M
    {kNoLine, kAsIs, 0x21, 5'000, false, 4'900, 0, 2'750, 8, false, 0x21},  // group B/G
    {kNoLine, kAsIs, 0x25, 5'000, false, 4'300, 0, 2'750, 8, false, 0x25},  // group H
    {kNoLine, kAsIs, 0x22, 5'000, false, 4'300, 0, 2'850, 8, false, 0x22},  // group I
    {kNoLine, kAsIs, 0x23, 5'000, false, 4'300, 0, 2'550, 8, false, 0x23},  // group D/K
    {kNoLine, kAsIs, 0x24, 5'000, false, 4'300, 0, 2'550, 8, false, 0x23},  // group L
    {},                                                                     // no group
    {kLineA, kHigh, 2, 5'380, false, 0, 0, 1'850, 6, false, 2},             // front end 1
    {kLineB, kLow, 1, 4'570, false, 0, 0, -200, 0, true, 1},                // front end 2
    {kLineB, kAsIs, 1, 4'570, false, 0, 0, 0, 8, false, 1},                 // front end 3
    {kLineA, kAsIs, 2, 4'000, true, 0, 0, 1'650, 6, false, 2},              // front end 4
    {kLineB, kAsIs, 1, 4'000, false, 0, 0, -200, 0, false, 1},              // front end 5
    {},                                                                     // front end 6
}};

// Variant D tunes front-end types 2 and 5 on the channel frequency itself (type 5 always
// 8 MHz wide) and also receives type 6, on a 6 MHz inverted IF.
constexpr PairTableTuner::Plans VariantDPlans() {
  PairTableTuner::Plans plans = kVariantBPlans;
  ChannelPlan& type2 = plans[Index(ChannelCase::kFrontEndType2)];
  type2.rf_offset_khz = 0;
  type2.listed_bandwidth_only = false;
  ChannelPlan& type5 = plans[Index(ChannelCase::kFrontEndType5)];
  type5.rf_offset_khz = 0;
  type5.bandwidth_mhz = 8;
  ChannelPlan& type6 = plans[Index(ChannelCase::kFrontEndType6)];
  type6 = {kLineA, kHigh, 2, 6'000, true, 0, 0, 1'750, 6, false, 2};
  return plans;
}

inline constexpr PairTableTuner::Plans kVariantDPlans = VariantDPlans();

}  // namespace later_generation

}  // namespace tvb
