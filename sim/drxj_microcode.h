// The virtual DRX-J's microcode: a synthetic blob in the chip maker's image format (what the
// driver builds in), and the program the chip expects to find in its memory before it runs.
// Blob layout (43,348 bytes, multi-byte fields big-endian):
//   0       the main image, 9 blocks: an auxiliary block pointing at the version record, seven
//           CRC-protected program blocks, and an auxiliary block pointing at image 1
//   7,570   directory: u16 count 4, then {u16 id, u32 offset}: 1, 2, 8 and 0xFFFF (version)
//   7,596, 15,728, 21,204   images 1, 2 and 8 (8, 4 and 25 blocks), never run by this chip
//   43,334  the version record: 0x8000, device type, microcode version, base version
// Program words are a fixed pseudo-random sequence per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/microcode_writer.h"

namespace tvb::sim {

class DrxjMicrocode {
 public:
  static constexpr std::size_t kBlobSize = 43348;
  static constexpr std::size_t kMainImageSize = 7570;
  static constexpr std::uint32_t kDeviceType = 0x039500D9;
  static constexpr std::uint32_t kVersion = 0x00270023;

  using Block = MicrocodeBlock;

  // The main image's program blocks, in the image's order.
  static std::vector<Block> Program();
  static std::vector<std::uint8_t> Blob();
};

}  // namespace tvb::sim
