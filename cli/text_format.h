// Number formatting shared by the commands' listings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvb::cli {

// "0x1F41" with at least `digits` hex digits, upper case.
std::string Hex(std::uint32_t value, int digits = 1);

// The name of one bit of a mask.
struct BitName {
  std::uint32_t bit;
  std::string_view name;
};

// The names of the bits set in `mask`, in table order, one space apart; bits the table does not
// name as one hexadecimal number at the end; "none" for 0.
std::string BitNames(std::span<const BitName> names, std::uint32_t mask);

// A whole number as maintainers type one: decimal, or hexadecimal with 0x; digits only, no
// sign. Nothing for other text or a value above `maximum`.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t maximum = 0xFFFFFFFF);

// Whether two words are equal when letter case is ignored (ASCII).
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tvb::cli
