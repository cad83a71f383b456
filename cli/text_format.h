// Number formatting shared by the commands' listings.
#pragma once

#include <cstdint>
#include <string>

namespace tvb::cli {

// "0x1F41" with at least `digits` hex digits, upper case.
std::string Hex(std::uint32_t value, int digits = 1);

}  // namespace tvb::cli
