// Tuner kind 2, the board family's default tuner: the first generation of the pair-table
// chips. Every table write is read back; a re-initialization powers the chip down first.
#pragma once

#include <cstdint>

#include "tuners/pair_table_tuner.h"

namespace tvb {

class FirstGenerationTuner : public PairTableTuner {
 public:
  explicit FirstGenerationTuner(const TunerParts& parts);

 protected:
  void BeginReinitialization() override;
  void InitChip(const ChannelPlan& plan) override;
  void ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz, std::uint8_t tune_code) override;
};

}  // namespace tvb
