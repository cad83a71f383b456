// The synthetic audio-processor program of the virtual board ("tamberD.rom"), our own format:
//   bytes 0..3   magic "KAP" 0x01
//   bytes 4, 5   program version, high byte first
//   bytes 6, 7   code length n, least significant byte first
//   n bytes      code (a deterministic byte pattern; the virtual processor runs no code)
//   2 bytes      checksum: the 16-bit sum of every byte before it, least significant first
// The virtual processor accepts a program only when all of it arrived intact, and then
// reports its version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tvb::sim {

class AudioProgramImage {
 public:
  // The image the build writes into the virtual firmware directory. Its size leaves a part
  // buffer and a few single bytes at the end of a download in 256-byte reads.
  static constexpr std::uint16_t kBuiltVersion = 0x0317;
  static constexpr std::size_t kBuiltCodeBytes = 1501;
  static constexpr const char* kFileName = "tamberD.rom";

  static std::vector<std::uint8_t> Make(std::uint16_t version, std::size_t code_bytes);
  // The version of an intact image; nothing for anything else (wrong magic, length or sum).
  static std::optional<std::uint16_t> VersionOf(std::span<const std::uint8_t> image);
};

}  // namespace tvb::sim
