// Microcode image parsing and its CRC.
#include "drx/microcode_image.h"

namespace tvb::drx {

namespace {

constexpr std::uint32_t kCrcPolynomial = 0x80050000;
constexpr std::size_t kVersionRecordSize = 14;

// Image fields are big-endian: the byte at `offset` is the high byte.
std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(U16At(bytes, offset)) << 16 | U16At(bytes, offset + 2);
}

}  // namespace

// Words are taken in pairs of bytes, and a trailing odd byte is ignored. Each word is ORed into
// the low half and shifted through 16 times. The polynomial is XORed in after a shift whenever bit
// 31 was set after the shift before it. The result is the high 16 bits.
std::uint16_t MicrocodeImage::Crc(std::span<const std::uint8_t> words) {
  std::uint32_t crc = 0;
  bool carry = false;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    crc |= U16At(words, i);
    for (int bit = 0; bit < 16; ++bit) {
      crc <<= 1;
      if (carry) crc ^= kCrcPolynomial;
      carry = (crc & 0x80000000u) != 0;
    }
  }
  return static_cast<std::uint16_t>(crc >> 16);
}

// One 32-bit field at offset 0 is followed by three 16-bit fields at 4, 6 and 8, all big-endian,
// in the order of BlockHeader's members.
MicrocodeImage::BlockHeader MicrocodeImage::HeaderAt(std::span<const std::uint8_t> blob,
                                                     std::size_t offset) {
  return BlockHeader{U32At(blob, offset), U16At(blob, offset + 4), U16At(blob, offset + 6),
                     U16At(blob, offset + 8)};
}

std::optional<VersionRecord> MicrocodeImage::VersionAt(std::span<const std::uint8_t> blob,
                                                       std::uint32_t offset) {
  // Testing `offset > size` first keeps the subtraction from wrapping. A record is a 16-bit type
  // followed by three 32-bit fields.
  if (offset > blob.size() || blob.size() - offset < kVersionRecordSize) return std::nullopt;
  if (U16At(blob, offset) != kVersionRecordType) return std::nullopt;
  return VersionRecord{U32At(blob, offset + 2), U32At(blob, offset + 6), U32At(blob, offset + 10)};
}

std::optional<MicrocodeImage> MicrocodeImage::Parse(std::span<const std::uint8_t> blob) {
  if (blob.size() < kHeaderSize || U16At(blob, 0) != kMagic) return std::nullopt;
  MicrocodeImage image(blob, U16At(blob, 2));
  if (image.block_count_ == 0) return std::nullopt;
  std::size_t offset = kHeaderSize;
  for (std::uint16_t i = 0; i < image.block_count_; ++i) {
    // `offset` never passes blob.size(), because each earlier block was bounds-checked, so the
    // subtractions cannot wrap.
    if (blob.size() - offset < kBlockHeaderSize) return std::nullopt;
    const BlockHeader header = HeaderAt(blob, offset);
    // For example, a block of 3 words holds 6 data bytes.
    const std::size_t bytes = 2u * header.words;
    if (header.words > kMaxBlockWords || blob.size() - offset - kBlockHeaderSize < bytes) {
      return std::nullopt;
    }
    const std::span<const std::uint8_t> data = blob.subspan(offset + kBlockHeaderSize, bytes);
    if ((header.flags & kFlagCrc) != 0 && Crc(data) != header.crc) return std::nullopt;
    // The auxiliary block's address is read as an offset into the whole blob, not into the block.
    // Once a version record has been found, later auxiliary blocks are ignored. If no record is
    // found there, the next auxiliary block tries again.
    if ((header.flags & kFlagAuxiliary) != 0 && !image.version_) {
      image.version_ = VersionAt(blob, header.address);
    }
    offset += kBlockHeaderSize + bytes;
  }
  return image;
}

}  // namespace tvb::drx
