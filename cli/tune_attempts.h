// What a tune or a scan tries on a channel, change set by change set, until one locks: the
// modulation and, for DVB-C, the symbol rate. DVB-C receivers are not told either by the
// channel, so without them a tune searches the common ones: 256-QAM and 64-QAM at 6.9 and
// 6.875 MS/s, the rates European cable networks use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvb::cli {

struct TuneAttempt {
  std::int32_t modulation;    // a BDA ModulationType
  std::uint32_t symbol_rate;  // symbols per second; 0: not set
};

class TuneAttempts {
 public:
  // The cable constellations tried, most used first.
  static const std::vector<std::int32_t>& CableModulations();
  // The symbol rates tried without one given.
  static const std::vector<std::uint32_t>& CommonSymbolRates();

  // DVB-C's attempts for the modulation asked (BDA_MOD_NOT_SET: the cable constellations) at
  // the symbol rate asked (none: the common ones), the constellation changing fastest.
  static std::vector<TuneAttempt> Cable(std::int32_t modulation,
                                        std::optional<std::uint32_t> symbol_rate);
  // "6900 kS/s", or "6900/6875 kS/s" for the rates a search went through.
  static std::string SymbolRateText(std::optional<std::uint32_t> symbol_rate);
};

}  // namespace tvb::cli
