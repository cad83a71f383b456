// The synthetic DRX-K microcode image.
#include "sim/drxk_microcode.h"

#include <array>
#include <cassert>

namespace tvb::sim {

namespace {

struct BlockRun {
  std::uint32_t first;    // address of the first block
  std::uint32_t step;     // words from one block's start to the next
  std::uint32_t count;    // blocks
  std::uint32_t words;    // words of each block but the last
  std::uint32_t last_at;  // address of the run's last block
  std::uint32_t last;     // its words
};

// The cores' programs, then the sequencer's banks 2 and 3 and its closing block.
constexpr std::array<BlockRun, 7> kRuns = {{
    {0x03C30000, 0, 1, 6144, 0x03C30000, 6144},
    {0x03C20000, 0, 1, 512, 0x03C20000, 512},
    {0x03830000, 0, 1, 1024, 0x03830000, 1024},
    {0x03820000, 0, 1, 128, 0x03820000, 128},
    {0x00820000, 452, 19, 400, 0x00821FD0, 40},
    {0x00830000, 550, 10, 550, 0x00831358, 1174},
    {0x00831FFE, 0, 1, 2, 0x00831FFE, 2},
}};

}  // namespace

std::vector<MicrocodeBlock> DrxkMicrocode::Program() {
  std::vector<MicrocodeBlock> blocks;
  for (const BlockRun& run : kRuns) {
    for (std::uint32_t i = 0; i + 1 < run.count; ++i) {
      const std::uint32_t address = run.first + i * run.step;
      blocks.push_back({address, MicrocodeWriter::WordsFor(address, run.words)});
    }
    blocks.push_back({run.last_at, MicrocodeWriter::WordsFor(run.last_at, run.last)});
  }
  return blocks;
}

std::vector<std::uint8_t> DrxkMicrocode::Image() {
  const std::vector<MicrocodeBlock> program = Program();
  assert(program.size() == kBlocks);
  MicrocodeWriter image;
  image.U16(MicrocodeWriter::kMagic);
  image.U16(static_cast<std::uint32_t>(program.size()));
  for (const MicrocodeBlock& block : program) {
    image.Block(block.address, MicrocodeWriter::kCrcFlag, block.words);
  }
  assert(image.size() == kImageSize);
  return image.Take();
}

}  // namespace tvb::sim
