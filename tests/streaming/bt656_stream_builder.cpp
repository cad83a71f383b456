// Builds BT.656 byte streams as the bridge sends them: timing codes, lines, blanking and
// ancillary packets. Used by the parser's tests, its fuzz corpus and its benchmark.
#include "tests/streaming/bt656_stream_builder.h"

namespace tvb {

Bt656StreamBuilder& Bt656StreamBuilder::Code(std::uint8_t xy) {
  return Bytes({0xFF, 0x00, 0x00, xy});
}

Bt656StreamBuilder& Bt656StreamBuilder::Bytes(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

Bt656StreamBuilder& Bt656StreamBuilder::Append(const std::vector<std::uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bt656StreamBuilder& Bt656StreamBuilder::Blanking(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) bytes_.push_back(i % 2 == 0 ? 0x80 : 0x10);
  return *this;
}

Bt656StreamBuilder& Bt656StreamBuilder::Line(std::uint8_t xy, std::uint32_t line,
                                             std::uint32_t length) {
  Code(xy);
  for (std::uint32_t i = 0; i < length; ++i) bytes_.push_back(PictureByte(line, i));
  return *this;
}

Bt656StreamBuilder& Bt656StreamBuilder::ActiveField(std::uint32_t field_id, std::uint32_t lines,
                                                    std::uint32_t length,
                                                    std::uint32_t first_line) {
  // Start and end codes with their protection bits, as a decoder sends them.
  const std::uint8_t start = field_id == 0 ? 0x80 : 0xC7;
  const std::uint8_t end = field_id == 0 ? 0x9D : 0xDA;
  for (std::uint32_t n = 0; n < lines; ++n) {
    Line(start, 2 * (first_line + n) + field_id, length);
    Code(end);
    Blanking(8);
  }
  return *this;
}

Bt656StreamBuilder& Bt656StreamBuilder::Packet(std::uint8_t did, std::uint8_t sdid, std::uint8_t dc,
                                               const std::vector<std::uint8_t>& user_data) {
  Bytes({0x00, 0xFF, 0xFF, did, sdid, dc});
  Append(user_data);
  bytes_.push_back(0x5A);  // check byte, not verified
  return *this;
}

}  // namespace tvb
