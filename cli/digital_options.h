// The options that say which of a board's digital receivers and systems to use and how its
// channels are laid out: --delivery, --receiver, --bandwidth and --symbol-rate, each checked as
// it is parsed (tune and scan --digital share them).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>

#include "cli/digital_delivery.h"

namespace tvb::cli {

struct DigitalOptions {
  // DVB-C symbol rates are whole kilosymbols in practice; the driver takes symbols per second
  // from 1 MS/s up.
  static constexpr std::uint32_t kMinSymbolRate = 1'000'000;
  static constexpr std::uint32_t kMaxSymbolRate = 7'200'000;

  std::optional<DigitalDelivery> delivery;     // none: the board's (or the first) receiver's
  std::optional<std::uint32_t> receiver;       // 1, or 2 for a dual board's second receiver
  std::optional<std::uint32_t> bandwidth_mhz;  // 6, 7 or 8; none: the channel's width
  std::optional<std::uint32_t> symbol_rate;    // symbols per second (DVB-C); none: search

  // Adds the options to `command`; `options` receives their values when it is parsed.
  static void Add(CLI::App& command, DigitalOptions* options);
};

}  // namespace tvb::cli
