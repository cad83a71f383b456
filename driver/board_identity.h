// The board identity that the USB device descriptor gives: which tuner, analog front end and
// digital demodulators a board carries, decoded from the vendor and product ids.
#pragma once

#include <cstdint>

namespace tvb {

// Build settings: the USB vendor id of the board maker, whose product ids encode the fitted
// chips, and the one product of that maker whose id does not follow the encoding (tuner kind 4
// with the DVB-T demodulator of front-end type 2). Devices of any other vendor get a fixed
// identity: tuner kind 2 with the 8-VSB/QAM demodulator of front-end type 1.
inline constexpr std::uint16_t kBoardVendorId = 0x7A6B;
inline constexpr std::uint16_t kAltProductId = 0x5A00;

struct BoardIdentity {
  std::uint32_t TunerKind = 0;            // refined by an I2C probe when the tuner is made
  std::uint32_t AnalogFrontEndType = 0;   // 4 and 5: no analog tuner path
  std::uint32_t DigitalFrontEndType = 0;  // 0: no digital demodulator
  std::uint32_t DualDemodMode = 0;        // 2: a second digital receiver is fitted
  std::uint32_t BoardTunerAddress = 0;    // 8-bit I2C address of the analog tuner, or 0

  friend constexpr bool operator==(const BoardIdentity&, const BoardIdentity&) = default;
};

namespace identity_detail {

// Nibble value -> field value; a nibble not listed maps to 0.
struct NibbleRow {
  std::uint32_t nibble;
  std::uint32_t value;
};

// Product id bits 15..12: the tuner kind.
inline constexpr NibbleRow kTunerKinds[] = {{0x0, 1}, {0x1, 2}, {0x2, 4}, {0x3, 5}};
// Bits 7..4: the analog front end.
inline constexpr NibbleRow kAnalogFrontEnds[] = {{0xA, 5}, {0xB, 4}, {0xD, 1}, {0xE, 2}, {0xF, 3}};
// Bits 11..8: the digital demodulator (0xA, a second receiver only, is handled apart).
inline constexpr NibbleRow kDigitalFrontEnds[] = {{0xF, 1}, {0xE, 2}, {0xD, 3},
                                                  {0xC, 4}, {0xB, 5}, {0x9, 6}};
inline constexpr std::uint32_t kDualReceiverNibble = 0xA;
inline constexpr std::uint32_t kDualDemodMode = 2;
// The analog tuner's address on products whose tuner kind nibble is listed.
inline constexpr std::uint32_t kTunerAddress = 0xC0;

constexpr const NibbleRow* Find(const auto& rows, std::uint32_t nibble) {
  for (const NibbleRow& row : rows) {
    if (row.nibble == nibble) return &row;
  }
  return nullptr;
}

constexpr std::uint32_t Lookup(const auto& rows, std::uint32_t nibble) {
  const NibbleRow* row = Find(rows, nibble);
  return row == nullptr ? 0 : row->value;
}

}  // namespace identity_detail

constexpr BoardIdentity DeriveBoardIdentity(std::uint16_t vendor_id, std::uint16_t product_id) {
  using namespace identity_detail;
  BoardIdentity identity;
  if (vendor_id != kBoardVendorId) {
    identity.TunerKind = 2;
    identity.DigitalFrontEndType = 1;
    return identity;
  }
  if (product_id == kAltProductId) {
    identity.TunerKind = 4;
    identity.DigitalFrontEndType = 2;
    return identity;
  }
  const std::uint32_t tuner = (product_id >> 12) & 0xF;
  const std::uint32_t digital = (product_id >> 8) & 0xF;
  const std::uint32_t analog = (product_id >> 4) & 0xF;
  identity.TunerKind = Lookup(kTunerKinds, tuner);
  if (Find(kTunerKinds, tuner) != nullptr) identity.BoardTunerAddress = kTunerAddress;
  identity.AnalogFrontEndType = Lookup(kAnalogFrontEnds, analog);
  if (digital == kDualReceiverNibble) {
    identity.DualDemodMode = kDualDemodMode;
  } else {
    identity.DigitalFrontEndType = Lookup(kDigitalFrontEnds, digital);
  }
  return identity;
}

}  // namespace tvb
