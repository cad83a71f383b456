// Commands as the virtual encoder's firmware took them, written the short way: the code and
// the inputs, the rest of the 16 argument words zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/encoder_chip.h"

namespace tvb::testing {

using Command = sim::EncoderChip::Command;
using Commands = std::vector<Command>;

inline Command Cmd(std::uint32_t code, std::vector<std::uint32_t> inputs = {}) {
  inputs.resize(16, 0);
  return {code, std::move(inputs)};
}

// The commands from `from` on.
inline Commands Since(const Commands& all, std::size_t from) {
  return Commands(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// The defaults' filter commands, which end every settings sequence.
inline Commands DefaultFilters() {
  return {Cmd(0xA1, {1, 1}), Cmd(0x9B, {1, 0}), Cmd(0x9F, {0, 0xFF, 0, 0xFF}), Cmd(0x9D, {0, 8})};
}

// The commands of the default settings, from the GOP to the filters.
inline Commands DefaultSettings() {
  Commands commands = {
      Cmd(0x97, {15, 3}), Cmd(0xC5, {0}),        Cmd(0x95, {1, 5000000, 17500, 0, 0}),
      Cmd(0xB1, {0}),     Cmd(0xBD, {0xE9}),     Cmd(0xB9, {14}),
      Cmd(0x99, {2}),     Cmd(0x91, {480, 720}), Cmd(0x8F, {0})};
  for (const Command& filter : DefaultFilters()) commands.push_back(filter);
  return commands;
}

}  // namespace tvb::testing
