// Microcode blob writing, its CRC and the synthetic program words.
#include "sim/microcode_writer.h"

namespace tvb::sim {

std::uint16_t MicrocodeWriter::Crc(std::span<const std::uint16_t> words) {
  // A 32-bit shift register: each word enters at the bottom and is shifted out through the
  // top; a bit leaving the top feeds the polynomial back one shift later.
  std::uint32_t shift = 0;
  std::uint32_t feedback = 0;
  for (std::uint16_t word : words) {
    shift |= word;
    for (int i = 0; i < 16; ++i) {
      shift = (shift << 1) ^ (feedback * 0x80050000u);
      feedback = shift >> 31;
    }
  }
  return static_cast<std::uint16_t>(shift >> 16);
}

std::vector<std::uint16_t> MicrocodeWriter::WordsFor(std::uint32_t address, std::size_t count) {
  std::vector<std::uint16_t> words(count);
  std::uint32_t state = address * 2654435761u + 0x1234567u;
  for (std::uint16_t& word : words) {
    state = state * 1103515245u + 12345u;
    word = static_cast<std::uint16_t>(state >> 15);
  }
  return words;
}

void MicrocodeWriter::U16(std::uint32_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(value));
}

void MicrocodeWriter::U32(std::uint32_t value) {
  U16(value >> 16);
  U16(value & 0xFFFF);
}

void MicrocodeWriter::Block(std::uint32_t address, std::uint16_t flags,
                            const std::vector<std::uint16_t>& words) {
  U32(address);
  U16(static_cast<std::uint32_t>(words.size()));
  U16(flags);
  U16((flags & kCrcFlag) != 0 ? Crc(words) : 0);
  for (std::uint16_t word : words) U16(word);
}

}  // namespace tvb::sim
