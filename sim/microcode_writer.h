// Writes microcode blobs in the DRX chip maker's image format (magic 0x484C, block count, then
// blocks of {u32 address, u16 words, u16 flags, u16 CRC, words}, all big-endian), with the
// format's damage check, and makes the fixed pseudo-random program words our synthetic images
// carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvb::sim {

// A block of program words and the chip address of its first word.
struct MicrocodeBlock {
  std::uint32_t address;
  std::vector<std::uint16_t> words;
};

class MicrocodeWriter {
 public:
  static constexpr std::uint16_t kMagic = 0x484C;
  static constexpr std::uint16_t kCrcFlag = 0x0001;
  static constexpr std::uint16_t kAuxiliaryFlag = 0x0008;

  // The image format's damage check over big-endian words.
  static std::uint16_t Crc(std::span<const std::uint16_t> words);
  // The program words of a block at `address`: a fixed sequence seeded by the address.
  static std::vector<std::uint16_t> WordsFor(std::uint32_t address, std::size_t count);

  void U16(std::uint32_t value);
  void U32(std::uint32_t value);
  // A block header and its words; the CRC field holds the check when `flags` asks for one.
  void Block(std::uint32_t address, std::uint16_t flags, const std::vector<std::uint16_t>& words);
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tvb::sim
