// The TV tuner filter's KS tuner properties (PROPSETID_TUNER) as an application reads and
// writes them: the modes and ranges the tuner offers, the mode, the frequency with its country,
// and the tuning status. The filter has no streaming pins: tuning is these requests alone.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

class TunerProperties {
 public:
  static constexpr ks::Guid kSet{"{6A2E0605-28E4-11D0-A18C-00A0C9118956}"};
  // KSPROPERTY_TUNER_MODE_* bits.
  static constexpr std::uint32_t kModeTv = 0x1;
  static constexpr std::uint32_t kModeFmRadio = 0x2;
  // KS_TUNER_TUNING_EXACT: tune to the frequency as given.
  static constexpr std::uint32_t kTuningExact = 1;
  // KS_TUNER_STRATEGY_*.
  static constexpr std::uint32_t kStrategyPll = 1;
  static constexpr std::uint32_t kStrategyDriverTunes = 4;

  struct ModeCaps {
    std::uint32_t standards = 0;  // KS analog video standard bits
    std::uint32_t min_frequency = 0;
    std::uint32_t max_frequency = 0;
    std::uint32_t granularity = 0;
    std::uint32_t inputs = 0;
    std::uint32_t settling_ms = 0;
    std::uint32_t strategy = 0;
  };
  struct Frequency {
    std::uint32_t frequency = 0;
    std::uint32_t tuning_flags = 0;
    std::uint32_t country = 0;
  };
  struct Status {
    std::uint32_t frequency = 0;
    std::int32_t pll_offset = 0;
    std::uint32_t signal_strength = 0;
    std::uint32_t busy = 0;
  };

  explicit TunerProperties(ks::FilterHandle& filter) : filter_(filter) {}

  NTSTATUS GetModes(std::uint32_t* modes);
  NTSTATUS GetModeCaps(std::uint32_t mode, ModeCaps* caps);
  NTSTATUS GetMode(std::uint32_t* mode);
  NTSTATUS SetMode(std::uint32_t mode);
  NTSTATUS GetStandard(std::uint32_t* standard);
  NTSTATUS GetFrequency(Frequency* frequency);
  // Tunes `frequency` (Hz) for the KS country code `country`, exactly.
  NTSTATUS SetFrequency(std::uint32_t frequency, std::uint32_t country);
  NTSTATUS GetInput(std::uint32_t* input);
  NTSTATUS GetStatus(Status* status);

 private:
  // One of the 32-byte structures with a single field after the header.
  NTSTATUS GetValue(std::uint32_t id, std::uint32_t* value);

  ks::FilterHandle& filter_;
};

}  // namespace tvb::cli
