// Number formatting.
#include "cli/text_format.h"

#include <cstdio>

namespace tvb::cli {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

}  // namespace tvb::cli
