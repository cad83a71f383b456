// The virtual DRX-K's microcode: a synthetic image in the chip maker's format (what the driver
// builds in), and the program the chip expects in its memories before it runs. Image layout
// (42,692 bytes): magic, 34 blocks, all CRC-protected, none auxiliary: the QAM core's program
// (0x03C30000, 6,144 words; 0x03C20000, 512), the COFDM core's (0x03830000, 1,024; 0x03820000,
// 128), nineteen sequencer blocks in bank 2 from 0x00820000 to 0x00821FD0, ten in bank 3 from
// 0x00830000 to 0x00831358 and a last block of 2 words at 0x00831FFE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/microcode_writer.h"

namespace tvb::sim {

class DrxkMicrocode {
 public:
  static constexpr std::size_t kImageSize = 42692;
  static constexpr std::size_t kBlocks = 34;

  // The image's blocks, in the image's order.
  static std::vector<MicrocodeBlock> Program();
  static std::vector<std::uint8_t> Image();
};

}  // namespace tvb::sim
