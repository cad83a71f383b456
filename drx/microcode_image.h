// A microcode image of the DRX demodulators as the chip maker ships it, all fields big-endian:
//   +0  u16 magic 0x484C ("HL")      +2  u16 block count N (not 0)
//   then N blocks back to back:
//   +0  u32 target address (auxiliary block: offset of an auxiliary record in the blob)
//   +4  u16 size in 16-bit words (at most 0x7FFF)
//   +6  u16 flags: bit 0 CRC present, bit 3 auxiliary block
//   +8  u16 CRC of the data words      +10 the data words
// An auxiliary record that starts with the word 0x8000 is a version record: device type (u32
// at +2), microcode version (u32 at +6), base version (u32 at +10). The blob may go on after
// the image (further images and their directory); only the image at its start is looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drx/drx_types.h"

namespace tvb::drx {

class MicrocodeImage {
 public:
  static constexpr std::uint16_t kMagic = 0x484C;
  static constexpr std::uint16_t kMaxBlockWords = 0x7FFF;
  static constexpr std::uint16_t kFlagCrc = 0x0001;
  static constexpr std::uint16_t kFlagAuxiliary = 0x0008;
  static constexpr std::uint16_t kVersionRecordType = 0x8000;
  static constexpr std::size_t kHeaderSize = 4;
  static constexpr std::size_t kBlockHeaderSize = 10;

  // A block to write: `data` holds its words big-endian.
  struct Block {
    std::uint32_t address;
    std::span<const std::uint8_t> data;

    std::size_t words() const { return data.size() / 2; }
    std::uint16_t word(std::size_t index) const {
      return static_cast<std::uint16_t>(data[2 * index] << 8 | data[2 * index + 1]);
    }
  };

  // The image at the start of `blob` when all of it is sound: the magic, at least one block,
  // every block within the blob and of at most 0x7FFF words, every CRC that is present
  // matching. Nothing otherwise, so that a damaged image is refused before any of it is used.
  static std::optional<MicrocodeImage> Parse(std::span<const std::uint8_t> blob);

  // The damage check of the blocks: a 32-bit register takes each big-endian word in turn and
  // shifts it out through the polynomial 0x80050000; the CRC is its top 16 bits.
  static std::uint16_t Crc(std::span<const std::uint8_t> words);

  // The blocks to write (auxiliary blocks are not written), in the image's order.
  template <typename Visit>
  void ForEachDataBlock(Visit visit) const {
    std::size_t offset = kHeaderSize;
    for (std::uint16_t i = 0; i < block_count_; ++i) {
      const BlockHeader header = HeaderAt(blob_, offset);
      const std::size_t bytes = 2u * header.words;
      if ((header.flags & kFlagAuxiliary) == 0) {
        visit(Block{header.address, blob_.subspan(offset + kBlockHeaderSize, bytes)});
      }
      offset += kBlockHeaderSize + bytes;
    }
  }

  std::uint16_t block_count() const { return block_count_; }
  // The version record an auxiliary block points at, when there is one.
  const std::optional<VersionRecord>& version() const { return version_; }

 private:
  struct BlockHeader {
    std::uint32_t address;
    std::uint16_t words;
    std::uint16_t flags;
    std::uint16_t crc;
  };
  static BlockHeader HeaderAt(std::span<const std::uint8_t> blob, std::size_t offset);
  static std::optional<VersionRecord> VersionAt(std::span<const std::uint8_t> blob,
                                                std::uint32_t offset);

  MicrocodeImage(std::span<const std::uint8_t> blob, std::uint16_t block_count)
      : blob_(blob), block_count_(block_count) {}

  std::span<const std::uint8_t> blob_;
  std::uint16_t block_count_;
  std::optional<VersionRecord> version_;
};

}  // namespace tvb::drx
