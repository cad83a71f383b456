// Tuning attempts.
#include "cli/tune_attempts.h"

#include "cli/bda_guids.h"

namespace tvb::cli {

const std::vector<std::int32_t>& TuneAttempts::CableModulations() {
  // Built once, on the first call, and shared by every later one.
  static const std::vector<std::int32_t> modulations = {bda::BDA_MOD_256QAM, bda::BDA_MOD_64QAM};
  return modulations;
}

const std::vector<std::uint32_t>& TuneAttempts::CommonSymbolRates() {
  static const std::vector<std::uint32_t> rates = {6'900'000, 6'875'000};
  return rates;
}

std::vector<TuneAttempt> TuneAttempts::Cable(std::int32_t modulation,
                                             std::optional<std::uint32_t> symbol_rate) {
  // BDA_MOD_NOT_SET means both constellations; any other value is tried alone.
  const std::vector<std::int32_t> modulations =
      modulation == bda::BDA_MOD_NOT_SET ? CableModulations() : std::vector{modulation};
  const std::vector<std::uint32_t> rates =
      symbol_rate ? std::vector{*symbol_rate} : CommonSymbolRates();
  std::vector<TuneAttempt> attempts;
  // The rate is the outer loop. With neither given, the order is 256-QAM then 64-QAM at 6,900,000,
  // then the same two at 6,875,000.
  for (const std::uint32_t rate : rates) {
    for (const std::int32_t each : modulations) attempts.push_back({each, rate});
  }
  return attempts;
}

std::string TuneAttempts::SymbolRateText(std::optional<std::uint32_t> symbol_rate) {
  std::string text;
  for (const std::uint32_t rate : symbol_rate ? std::vector{*symbol_rate} : CommonSymbolRates()) {
    // The division truncates to kS/s: both common rates give "6900/6875 kS/s".
    text += (text.empty() ? "" : "/") + std::to_string(rate / 1000);
  }
  return text + " kS/s";
}

}  // namespace tvb::cli
