// Tuner kind 4, variant C of the pair-table chips: one short init table for every mode, patched
// only for the output IF, and a single RF table whose band values follow the frequency alone.
#pragma once

#include <cstdint>

#include "tuners/pair_table_tuner.h"

namespace tvb {

class VariantCTuner : public PairTableTuner {
 public:
  explicit VariantCTuner(const TunerParts& parts);

 protected:
  void BeginReinitialization() override;
  void InitChip(const ChannelPlan& plan) override;
  void ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz, std::uint8_t tune_code) override;
};

}  // namespace tvb
