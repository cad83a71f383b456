// Building and checking the virtual encoder's synthetic firmware.
#include "sim/encoder_rom_image.h"

#include <algorithm>
#include <iterator>

namespace tvb::sim {

namespace {

// The magic is packed so that, laid out least significant byte first as Bytes does, the image's
// first four bytes read 'Q', 'Z', '8', 'E' in that order.
constexpr std::uint32_t kMagic = 'Q' | 'Z' << 8 | '8' << 16 | static_cast<std::uint32_t>('E') << 24;
constexpr std::uint32_t kVersionWord = 1;
constexpr std::uint32_t kSignatureWord = 2;
constexpr std::uint32_t kCountWord = 3;
constexpr std::uint32_t kSignatureStep = 64;
constexpr std::uint32_t kSignatureLimit = 640;
constexpr std::uint32_t kMailboxWords = 20;

// Accepts a nonzero multiple of 64 below 640, which keeps the signature off the header words 0 to
// 3: 128 and 576 pass, while 0, 100 and 640 fail.
bool SignaturePlaceValid(std::uint32_t address) {
  return address != 0 && address % kSignatureStep == 0 && address < kSignatureLimit;
}

}  // namespace

std::vector<std::uint32_t> EncoderRomImage::Make(std::uint32_t version,
                                                 std::uint32_t signature_address) {
  std::vector<std::uint32_t> words(kWords);
  // A linear congruential pattern seeded by the version: every bit moves somewhere.
  std::uint32_t state = 0x2545F491u ^ version;
  for (std::uint32_t& word : words) {
    state = state * 1664525u + 1013904223u;
    word = state;
  }
  // The header words overwrite whatever the pattern put at words 0 to 3, so they must be set after
  // the pattern loop.
  words[0] = kMagic;
  words[kVersionWord] = version;
  words[kSignatureWord] = signature_address;
  words[kCountWord] = kWords;
  // The signature and its 20-word mailbox are placed only when they end before the last word. For
  // address 128 that is 128 + 4 + 20 = 152 < 64000.
  if (signature_address + std::size(kSignature) + kMailboxWords < kWords) {
    std::copy(std::begin(kSignature), std::end(kSignature), words.begin() + signature_address);
    std::fill_n(words.begin() + signature_address + std::size(kSignature), kMailboxWords, 0u);
  }
  // The sum is computed last, once every other word is final, and wraps modulo 2^32 over words 0
  // to kWords - 2.
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i + 1 < kWords; ++i) sum += words[i];
  words.back() = sum;
  return words;
}

std::vector<std::uint8_t> EncoderRomImage::Bytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (std::uint32_t word : words) {
    // Each word is split least significant byte first, k = 0 giving bits 7-0.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
  }
  return bytes;
}

std::optional<EncoderRomImage::Facts> EncoderRomImage::Check(
    const std::function<std::uint32_t(std::uint32_t)>& word_at) {
  // The cheap header tests run before the signature comparison and the 64,000-word sum.
  if (word_at(0) != kMagic || word_at(kCountWord) != kWords) return std::nullopt;
  const std::uint32_t signature = word_at(kSignatureWord);
  if (!SignaturePlaceValid(signature)) return std::nullopt;
  for (std::uint32_t i = 0; i < std::size(kSignature); ++i) {
    if (word_at(signature + i) != kSignature[i]) return std::nullopt;
  }
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i + 1 < kWords; ++i) sum += word_at(i);
  if (sum != word_at(kWords - 1)) return std::nullopt;
  // The mailbox starts right after the four signature words: for the built address 128 it is 132.
  return Facts{word_at(kVersionWord),
               signature + static_cast<std::uint32_t>(std::size(kSignature))};
}

}  // namespace tvb::sim
