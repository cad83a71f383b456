// The bridge's BT.656 framing: timing reference codes (FF 00 00 XY) with the protection bits
// of the standard, the bridge's VBI variant with the top bit of XY clear, and the ancillary
// data packets it puts into the horizontal blanking after an end-of-line code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvb::sim::bt656 {

// XY = 1 F V H P3 P2 P1 P0: F the field (0 first, 1 second), V vertical blanking, H end of
// line (EAV) rather than start (SAV); P3 = V^H, P2 = F^H, P1 = F^V, P0 = F^V^H.
constexpr std::uint8_t CodeByte(unsigned field, bool blanking, bool end) {
  const unsigned f = field & 1u;
  const unsigned v = blanking ? 1u : 0u;
  const unsigned h = end ? 1u : 0u;
  const unsigned protection = ((v ^ h) << 3) | ((f ^ h) << 2) | ((f ^ v) << 1) | (f ^ v ^ h);
  return static_cast<std::uint8_t>(0x80u | (f << 6) | (v << 5) | (h << 4) | protection);
}

// A VBI line's codes: a vertical-blanking code with the top bit cleared (0x2B, 0x36, 0x6C,
// 0x71), so that the host tells raw VBI samples from picture lines.
constexpr std::uint8_t VbiCodeByte(unsigned field, bool end) {
  return static_cast<std::uint8_t>(CodeByte(field, true, end) & 0x7F);
}

inline void AppendCode(std::vector<std::uint8_t>& out, std::uint8_t xy) {
  out.insert(out.end(), {0xFF, 0x00, 0x00, xy});
}

// Ancillary data identifiers the bridge sends.
constexpr std::uint8_t kCaptionDid = 0x91;
constexpr std::uint8_t kCaptionSdid = 0x06;  // low nibble 6: line-21 caption bytes
constexpr std::uint8_t kAudioDid = 0xBF;
constexpr std::uint8_t kAudioBothChannels = 0x03;  // SDID bit 0 left, bit 1 right

// Appends 00 FF FF DID SDID DC, the user data (a whole number of 4-byte words, at most 60
// bytes) and a check byte (the low byte of the sum of DID to the last user-data byte).
inline void AppendPacket(std::vector<std::uint8_t>& out, std::uint8_t did, std::uint8_t sdid,
                         std::span<const std::uint8_t> user_data) {
  const auto words = static_cast<std::uint8_t>(user_data.size() / 4);
  out.insert(out.end(), {0x00, 0xFF, 0xFF, did, sdid, words});
  unsigned sum = did + sdid + words;
  for (const std::uint8_t byte : user_data) {
    out.push_back(byte);
    sum += byte;
  }
  out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
}

// Horizontal blanking fill (Cb/Cr 0x80, Y 0x10): never starts a packet or a code.
constexpr std::uint8_t kBlankingFill[] = {0x80, 0x10, 0x80, 0x10};

}  // namespace tvb::sim::bt656
