// The DRX-K microcode image the driver hands to the library: 34 CRC-protected blocks for the
// sequencer and the two demodulator cores (42,692 bytes).
#pragma once

#include <cstdint>
#include <span>

namespace tvb {

std::span<const std::uint8_t> DrxkMicrocodeImage();

}  // namespace tvb
