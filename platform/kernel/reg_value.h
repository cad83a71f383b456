// Registry value types and the byte forms of their data, stored the way the kernel stores them:
// strings as UTF-16LE with a terminating zero, numbers little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvb {

// The kernel's REG_* codes. Any other code may be stored too (a .reg file can name it as hex(N)).
enum class RegType : std::uint32_t {
  kNone = 0,
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDword = 4,
  kMultiSz = 7,
  kQword = 11,
};

struct RegValue {
  std::string name;  // "" is the key's default value
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;

  bool operator==(const RegValue&) const = default;
};

// UTF-8 text <-> UTF-16LE bytes. A zero character passes through as a zero unit, so that
// multi-string data converts in one piece. Invalid UTF-8 bytes are taken as Latin-1 (the ANSI
// reading of old REGEDIT4 files); an unpaired surrogate or an odd last byte becomes U+FFFD.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text);
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);

// Data of REG_SZ / REG_EXPAND_SZ: the text in UTF-16LE plus one zero unit.
std::vector<std::uint8_t> StringData(std::string_view text);
// Data of REG_MULTI_SZ: each string zero-terminated, then one more zero unit.
std::vector<std::uint8_t> MultiStringData(const std::vector<std::string>& strings);
std::vector<std::uint8_t> DwordData(std::uint32_t value);
std::vector<std::uint8_t> QwordData(std::uint64_t value);

// The text of string data, up to its first zero unit (or all of it when unterminated).
std::string StringFromData(std::span<const std::uint8_t> data);
// The strings of multi-string data, up to the empty string that ends the list.
std::vector<std::string> MultiStringFromData(std::span<const std::uint8_t> data);

// True when the data is exactly StringData(text) of some text: even length, valid UTF-16, one
// zero unit and only at the end. Such data can be written as a quoted string in a .reg file.
bool IsCanonicalStringData(std::span<const std::uint8_t> data);

}  // namespace tvb
