// Builds BT.656 byte streams as the bridge sends them: timing codes, lines, blanking and
// ancillary packets. Used by the parser's tests, its fuzz corpus and its benchmark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tvb {

class Bt656StreamBuilder {
 public:
  // A byte of line `line` at `offset` of a test picture; never 0x00 or 0xFF, so that line data
  // holds no timing code.
  static std::uint8_t PictureByte(std::uint32_t line, std::uint32_t offset) {
    return static_cast<std::uint8_t>(1 + (line * 37 + offset * 11) % 254);
  }

  // FF 00 00 xy.
  Bt656StreamBuilder& Code(std::uint8_t xy);
  Bt656StreamBuilder& Bytes(std::initializer_list<std::uint8_t> bytes);
  Bt656StreamBuilder& Append(const std::vector<std::uint8_t>& bytes);
  // `count` bytes of horizontal blanking (0x80 0x10 pairs).
  Bt656StreamBuilder& Blanking(std::uint32_t count);
  // A start code `xy` and `length` bytes of picture line `line`.
  Bt656StreamBuilder& Line(std::uint8_t xy, std::uint32_t line, std::uint32_t length);
  // One field of `lines` active lines of `length` bytes, each followed by an end-of-line code
  // and blanking. Line n of the field carries picture line 2 x (`first_line` + n) + field id,
  // its line in a woven frame.
  Bt656StreamBuilder& ActiveField(std::uint32_t field_id, std::uint32_t lines, std::uint32_t length,
                                  std::uint32_t first_line = 0);
  // An ancillary packet 00 FF FF DID SDID DC, the user data (4 x (DC & 0x0F) bytes) and a
  // check byte.
  Bt656StreamBuilder& Packet(std::uint8_t did, std::uint8_t sdid, std::uint8_t dc,
                             const std::vector<std::uint8_t>& user_data);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tvb
