// GUID text parsing and formatting.
#include "platform/ks/guid.h"

#include <algorithm>

namespace tvb::ks {

std::optional<Guid> Guid::Parse(std::string_view text) {
  // Only a 38-character text is taken as braced; any length other than 36 or 38 reaches ParseBody
  // and fails its size check.
  if (text.size() == guid_text::kLength + 2) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, guid_text::kLength);
  }
  Guid guid;
  if (!guid_text::ParseBody(text, guid.bytes)) return std::nullopt;
  return guid;
}

Guid Guid::FromBytes(std::span<const std::uint8_t, 16> memory) {
  Guid guid;
  std::copy(memory.begin(), memory.end(), guid.bytes.begin());
  return guid;
}

std::string Guid::ToString() const {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // The string starts as all dashes because the loop writes only digit positions, so offsets 8,
  // 13, 18 and 23 keep their dash.
  std::string body(guid_text::kLength, '-');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // For Data1 0x65E8773D, byte 0 holds 0x3D and kByteOffsets puts it at offset 6, so it prints
    // as the last two digits of "65E8773D".
    body[guid_text::kByteOffsets[i]] = kDigits[bytes[i] >> 4];
    body[guid_text::kByteOffsets[i] + 1] = kDigits[bytes[i] & 0x0F];
  }
  return "{" + body + "}";
}

}  // namespace tvb::ks
