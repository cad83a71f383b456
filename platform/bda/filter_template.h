// A broadcast filter's template: the pin pairings that its topology may be built from, each
// with the connections where the topology is split between the tuner's nodes (the joints).
// The change sets create topologies only from these pairings.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ks/filter_descriptor.h"

namespace tvb::bda {

struct PinPairing {
  std::uint32_t input_pin = 0;
  std::uint32_t output_pin = 0;
  std::uint32_t max_inputs_per_output = 1;
  std::uint32_t min_inputs_per_output = 1;
  std::uint32_t max_outputs_per_input = 1;
  std::uint32_t min_outputs_per_input = 1;
  // Indices into the descriptor's connections.
  std::span<const std::uint32_t> joints{};
};

struct FilterTemplate {
  const ks::FilterDescriptor* descriptor = nullptr;
  std::span<const PinPairing> pin_pairings{};
};

}  // namespace tvb::bda
