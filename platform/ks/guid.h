// GUIDs as the kernel lays them out in memory (16 bytes), with their usual text form.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvb::ks {

namespace guid_text {

// Text position of each memory byte in "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": Data1, Data2 and
// Data3 are little-endian numbers in memory, printed most significant digit first; the eight
// bytes of Data4 are printed in memory order.
inline constexpr std::array<std::size_t, 16> kByteOffsets = {6,  4,  2,  0,  11, 9,  16, 14,
                                                             19, 21, 24, 26, 28, 30, 32, 34};
inline constexpr std::size_t kLength = 36;  // without braces

constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 36 characters without braces into memory order; false when malformed.
constexpr bool ParseBody(std::string_view text, std::array<std::uint8_t, 16>& bytes) {
  if (text.size() != kLength) return false;
  for (std::size_t dash : {8u, 13u, 18u, 23u}) {
    if (text[dash] != '-') return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(text[kByteOffsets[i]]);
    const int low = HexDigitValue(text[kByteOffsets[i] + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Reached only when a GUID literal is malformed: not constexpr, so compilation stops there.
void MalformedGuidLiteral();

}  // namespace guid_text

struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  constexpr Guid() = default;

  // DEFINE_GUID style: Guid(0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, ...}).
  constexpr Guid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                 const std::array<std::uint8_t, 8>& data4) {
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    for (std::size_t i = 0; i < 2; ++i) {
      bytes[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
      bytes[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
    }
    for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = data4[i];
  }

  // From a literal in braces, checked at compile time:
  // Guid("{9B365890-165F-11D0-A195-0020AFD156E4}").
  consteval explicit Guid(const char (&text)[39]) {
    const std::string_view view(text, 38);
    if (view.front() != '{' || view.back() != '}' ||
        !guid_text::ParseBody(view.substr(1, guid_text::kLength), bytes)) {
      guid_text::MalformedGuidLiteral();
    }
  }

  // The text form with or without braces, hex digits in either case.
  static std::optional<Guid> Parse(std::string_view text);
  // The memory form (16 bytes, e.g. inside a data range).
  static Guid FromBytes(std::span<const std::uint8_t, 16> memory);

  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  std::string ToString() const;

  constexpr std::uint32_t data1() const {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  constexpr bool IsNull() const { return *this == Guid(); }

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
  friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

static_assert(sizeof(Guid) == 16);

}  // namespace tvb::ks
