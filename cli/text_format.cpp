// Number formatting.
#include "cli/text_format.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace tvb::cli {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  // The `*` takes `digits` as the minimum width, padded with zeros; Hex(0x1F41, 6) gives
  // "0x001F41".
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string BitNames(std::span<const BitName> names, std::uint32_t mask) {
  if (mask == 0) return "none";
  std::string text;
  std::uint32_t unnamed = mask;
  for (const BitName& named : names) {
    // With a table {1: "A", 4: "C"} and mask 0x13, only "A" matches, and the bits left over give
    // "A 0x12".
    if ((mask & named.bit) == 0) continue;
    text += (text.empty() ? "" : " ") + std::string(named.name);
    unnamed &= ~named.bit;
  }
  if (unnamed != 0) text += (text.empty() ? "" : " ") + Hex(unnamed);
  return text;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t maximum) {
  int base = 10;
  // A bare "0x" is not stripped; it then fails below, because from_chars reads only the "0".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Refuses text whose first character is not a hex digit, such as a sign or a blank. Decimal text
  // that starts with a letter passes here but fails in from_chars.
  if (text.empty() || std::isxdigit(static_cast<unsigned char>(text.front())) == 0) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars reports a value past 32 bits as out of range; trailing characters, as in "12ab",
  // leave ptr short of the end.
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char avoids passing a negative char to tolower, which is undefined
    // behaviour.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace tvb::cli
