// The synthetic DRX-J microcode blob.
#include "sim/drxj_microcode.h"

#include <array>
#include <cassert>

#include "sim/microcode_writer.h"

namespace tvb::sim {

namespace {

struct BlockPlace {
  std::uint32_t address;
  std::uint16_t words;
};

// The sequencer blocks are listed in the image's order, and both Program and Blob follow it. All
// of them fall in block 2, banks 2 and 3, which IsProgramMemory counts as program memory.
constexpr std::array<BlockPlace, 7> kProgram = {{{0x820000, 2},
                                                 {0x820005, 2},
                                                 {0x820061, 793},
                                                 {0x820381, 2931},
                                                 {0x821000, 6},
                                                 {0x821060, 2},
                                                 {0x831FFE, 2}}};

// The further images: id, offset, blocks and words in all.
struct OtherImage {
  std::uint16_t id;
  std::uint32_t offset;
  std::uint16_t blocks;
  std::uint32_t words;
};
// Each offset must equal the blob's size when that image begins, which the assert in Blob checks.
// Image 1 starts after the 7,570-byte main image and the 26-byte directory (a 2-byte count plus
// four 6-byte entries), so 7,570 + 26 = 7,596.
constexpr std::array<OtherImage, 3> kOtherImages = {
    {{1, 7596, 8, 4024}, {2, 15728, 4, 2716}, {8, 21204, 25, 10938}}};
constexpr std::uint16_t kVersionId = 0xFFFF;
// The version record starts here, and its 14 bytes (a u16 and three u32) end the blob at 43,334 +
// 14 = 43,348, which is kBlobSize.
constexpr std::uint32_t kVersionOffset = 43334;
constexpr std::uint32_t kBaseVersion = 0;
constexpr std::uint16_t kMagic = MicrocodeWriter::kMagic;
constexpr std::uint16_t kCrcFlag = MicrocodeWriter::kCrcFlag;
constexpr std::uint16_t kAuxiliaryFlag = MicrocodeWriter::kAuxiliaryFlag;
constexpr std::uint16_t kVersionRecord = 0x8000;
// Marks the auxiliary block that names where the next image starts.
constexpr std::uint16_t kNextImageFlag = 0x0004;

}  // namespace

std::vector<DrxjMicrocode::Block> DrxjMicrocode::Program() {
  std::vector<Block> blocks;
  for (const BlockPlace& place : kProgram) {
    // The words come from WordsFor, fed only the address and the count, so each call to Program
    // gives the same words that Blob writes.
    blocks.push_back(Block{place.address, MicrocodeWriter::WordsFor(place.address, place.words)});
  }
  return blocks;
}

std::vector<std::uint8_t> DrxjMicrocode::Blob() {
  MicrocodeWriter blob;
  blob.U16(kMagic);
  // The main image's block count is the seven program blocks plus the two auxiliary blocks around
  // them, which gives 9.
  blob.U16(kProgram.size() + 2);
  // This auxiliary block carries no words; its address field holds the version record's offset.
  blob.Block(kVersionOffset, kAuxiliaryFlag, {});
  for (const Block& block : Program()) blob.Block(block.address, kCrcFlag, block.words);
  blob.Block(kOtherImages[0].offset, kAuxiliaryFlag | kNextImageFlag, {});
  assert(blob.size() == kMainImageSize);

  // The directory lists the three further images plus the version record's entry, which gives a
  // count of 4.
  blob.U16(kOtherImages.size() + 1);
  for (const OtherImage& image : kOtherImages) {
    blob.U16(image.id);
    blob.U32(image.offset);
  }
  blob.U16(kVersionId);
  blob.U32(kVersionOffset);

  for (const OtherImage& image : kOtherImages) {
    assert(blob.size() == image.offset);
    blob.U16(kMagic);
    blob.U16(image.blocks);
    // Each block gets the integer share of the image's words, and the last block also takes the
    // remainder. For image 8, 10,938 / 25 = 437, so 24 blocks get 437 words and the last gets
    // 10,938 − 437 × 24 = 450.
    const std::uint32_t each = image.words / image.blocks;
    for (std::uint16_t i = 0; i < image.blocks; ++i) {
      const std::uint32_t words = i + 1 == image.blocks ? image.words - each * i : each;
      // Each image gets its own bank and each block a 0x800-word step. For example, image 2's
      // block 3 lands at 0x820000 + 0x20000 + 0x1800 = 0x841800.
      const std::uint32_t address = 0x820000u + image.id * 0x10000u + i * 0x800u;
      blob.Block(address, kCrcFlag, MicrocodeWriter::WordsFor(address, words));
    }
  }
  assert(blob.size() == kVersionOffset);
  blob.U16(kVersionRecord);
  blob.U32(kDeviceType);
  blob.U32(kVersion);
  blob.U32(kBaseVersion);
  assert(blob.size() == kBlobSize);
  return blob.Take();
}

}  // namespace tvb::sim
