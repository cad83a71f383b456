// The DRX-J microcode blob the driver hands to the library: the main image the library uploads,
// the directory of the further images and the version record (43,348 bytes).
#pragma once

#include <cstdint>
#include <span>

namespace tvb {

std::span<const std::uint8_t> DrxjMicrocodeBlob();

}  // namespace tvb
