// Tuner kind 3, variant B of the pair-table chips: plain writes without read-back, init tables
// per standard group, and an RF table with band values and a spur-avoidance patch for analog
// reception, restarted twice around 50 ms waits.
#pragma once

#include <cstdint>

#include "tuners/pair_table_tuner.h"

namespace tvb {

class VariantBTuner : public PairTableTuner {
 public:
  explicit VariantBTuner(const TunerParts& parts);

 protected:
  void BeginReinitialization() override;
  void InitChip(const ChannelPlan& plan) override;
  void ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz, std::uint8_t tune_code) override;
};

}  // namespace tvb
