// Tuner kind 6, variant D of the pair-table chips: variant B's reception plans with a 6 MHz
// inverted IF for front-end type 6, longer init tables, separate digital and analog RF tables
// and its own spur windows.
#pragma once

#include <cstdint>

#include "tuners/pair_table_tuner.h"

namespace tvb {

class VariantDTuner : public PairTableTuner {
 public:
  explicit VariantDTuner(const TunerParts& parts);

 protected:
  void BeginReinitialization() override;
  void InitChip(const ChannelPlan& plan) override;
  void ProgramRf(std::int64_t rf_hz, std::uint32_t bandwidth_mhz, std::uint8_t tune_code) override;

 private:
  void ProgramDigitalRf(std::uint16_t code, std::uint32_t bandwidth_mhz, std::uint8_t tune_code);
  void ProgramAnalogRf(std::int64_t rf_hz, std::uint16_t code, std::uint32_t bandwidth_mhz,
                       std::uint8_t tune_code);
};

}  // namespace tvb
