// Conversions between registry value data and text or numbers.
#include "platform/kernel/reg_value.h"

namespace tvb {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one 16-bit unit low byte first, e.g. 0x20AC becomes AC 20; callers pass values below
// 0x10000 so the high byte fits.
void AppendUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Codes from 0x10000 become a surrogate pair: U+1F600 has offset 0xF600, giving 0xD800|0x3D = D83D
// and 0xDC00|0x200 = DE00.
void AppendUtf16(std::vector<std::uint8_t>& out, char32_t code) {
  if (code < 0x10000) {
    AppendUnit(out, code);
    return;
  }
  const std::uint32_t offset = code - 0x10000;
  AppendUnit(out, 0xD800 | (offset >> 10));
  AppendUnit(out, 0xDC00 | (offset & 0x3FF));
}

// Picks one to four bytes by range: U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9, and kReplacement
// gives EF BF BD.
void AppendUtf8(std::string& out, char32_t code) {
  auto byte = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[*pos]; an invalid one yields its first byte as Latin-1.
char32_t DecodeUtf8(std::string_view text, std::size_t* pos) {
  // Lead-byte patterns: sequence length, payload bits of the lead, smallest code of that length.
  struct LeadForm {
    unsigned char mask, pattern;
    std::size_t length;
    char32_t minimum;
  };
  // A continuation byte (10xxxxxx) or a byte from 0xF8 up matches no form, so length stays 0 and
  // the sequence is invalid.
  static constexpr LeadForm kLeadForms[] = {
      {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  // Requires *pos < text.size(); the callers' loops guarantee it.
  const auto lead = static_cast<unsigned char>(text[*pos]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  for (const LeadForm& form : kLeadForms) {
    if ((lead & form.mask) != form.pattern) continue;
    length = form.length;
    code = lead & static_cast<unsigned char>(~form.mask);
    minimum = form.minimum;
    break;
  }
  // A sequence cut off by the end of the text is invalid, so the loop below never reads past text.
  bool valid = length != 0 && *pos + length <= text.size();
  for (std::size_t i = 1; valid && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[*pos + i]);
    valid = (next & 0xC0) == 0x80;
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), codes past U+10FFFF and
  // surrogate codes, which UTF-16 could not carry back.
  valid = valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  // Only the lead byte is consumed, so the following bytes are examined afresh; the lead 0x80 to
  // 0xFF is returned as the Latin-1 code of the same value, e.g. a lone E9 becomes U+00E9.
  if (!valid) {
    ++*pos;
    return lead;
  }
  *pos += length;
  return code;
}

// index counts 16-bit units; the caller keeps 2 * index + 1 inside bytes.
std::uint32_t UnitAt(std::span<const std::uint8_t> bytes, std::size_t index) {
  return static_cast<std::uint32_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

// Decodes the UTF-16 character at unit *index; false for an unpaired surrogate.
bool DecodeUtf16(std::span<const std::uint8_t> bytes, std::size_t* index, char32_t* code) {
  // An odd trailing byte is not a unit and is left to the caller.
  const std::size_t units = bytes.size() / 2;
  const std::uint32_t first = UnitAt(bytes, (*index)++);
  if (first < 0xD800 || first > 0xDFFF) {
    *code = first;
    return true;
  }
  // A low surrogate first, or a high surrogate in the last unit, is unpaired; *index is already
  // past it, so the caller resumes at the next unit.
  if (first >= 0xDC00 || *index >= units) return false;
  const std::uint32_t second = UnitAt(bytes, *index);
  // The second unit is not consumed here, so it is decoded on its own on the next call.
  if (second < 0xDC00 || second > 0xDFFF) return false;
  ++*index;
  *code = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  return true;
}

}  // namespace

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Every UTF-8 sequence yields at most two output bytes per input byte, so this reserve is never
  // exceeded.
  out.reserve(text.size() * 2);
  std::size_t pos = 0;
  while (pos < text.size()) AppendUtf16(out, DecodeUtf8(text, &pos));
  return out;
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  std::size_t index = 0;
  while (index < units) {
    char32_t code = 0;
    AppendUtf8(out, DecodeUtf16(bytes, &index, &code) ? code : kReplacement);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
  return out;
}

std::vector<std::uint8_t> StringData(std::string_view text) {
  std::vector<std::uint8_t> data = Utf8ToUtf16Le(text);
  // "A" becomes 41 00 00 00.
  AppendUnit(data, 0);
  return data;
}

std::vector<std::uint8_t> MultiStringData(const std::vector<std::string>& strings) {
  std::vector<std::uint8_t> data;
  for (const std::string& text : strings) {
    const std::vector<std::uint8_t> one = StringData(text);
    data.insert(data.end(), one.begin(), one.end());
  }
  // The list terminator; an empty list is just 00 00.
  AppendUnit(data, 0);
  return data;
}

std::vector<std::uint8_t> DwordData(std::uint32_t value) {
  std::vector<std::uint8_t> data(4);
  // Little-endian: 0x12345678 becomes 78 56 34 12.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(value >> 8 * i);
  return data;
}

std::vector<std::uint8_t> QwordData(std::uint64_t value) {
  std::vector<std::uint8_t> data(8);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(value >> 8 * i);
  return data;
}

std::string StringFromData(std::span<const std::uint8_t> data) {
  std::size_t units = 0;
  while (2 * units + 1 < data.size() && UnitAt(data, units) != 0) ++units;
  // False when the scan ran out of data instead of finding a zero unit; then all the data is
  // converted, including an odd last byte, which becomes U+FFFD.
  const bool terminated = 2 * units + 1 < data.size();
  return Utf16LeToUtf8(terminated ? data.first(2 * units) : data);
}

std::vector<std::string> MultiStringFromData(std::span<const std::uint8_t> data) {
  std::vector<std::string> strings;
  // Cut at each zero unit; the empty string ends the list, and so does the end of the data.
  std::size_t start = 0;
  const std::size_t units = data.size() / 2;
  for (std::size_t index = 0; index < units; ++index) {
    if (UnitAt(data, index) != 0) continue;
    if (index == start) return strings;
    // For units 41 0 42 0 0, "A" is cut at index 1 and "B" at index 3, and index 4 equals start,
    // so the list ends there.
    strings.push_back(Utf16LeToUtf8(data.subspan(2 * start, 2 * (index - start))));
    start = index + 1;
  }
  // Trailing strings without a terminator are still returned.
  if (start < units) strings.push_back(Utf16LeToUtf8(data.subspan(2 * start)));
  return strings;
}

bool IsCanonicalStringData(std::span<const std::uint8_t> data) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const std::size_t units = data.size() / 2;
  if (UnitAt(data, units - 1) != 0) return false;
  // The terminator is cut off so that a high surrogate in the last text unit cannot pair with it
  // and fails as unpaired.
  const auto text = data.first(data.size() - 2);
  std::size_t index = 0;
  while (index < units - 1) {
    char32_t code = 0;
    // A zero unit before the end would make the quoted form lose the rest.
    if (!DecodeUtf16(text, &index, &code) || code == 0) return false;
  }
  return true;
}

}  // namespace tvb
