// Building and checking synthetic audio-processor programs.
#include "sim/audio_program_image.h"

#include <algorithm>
#include <iterator>

namespace tvb::sim {

namespace {

constexpr std::uint8_t kMagic[] = {'K', 'A', 'P', 0x01};
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kChecksumBytes = 2;
// The length field is two bytes, so Make clamps longer requests to 0xFFFF.
constexpr std::size_t kMaxCodeBytes = 0xFFFF;

std::uint16_t SumOf(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t byte : bytes) sum += byte;
  // The sum wraps at 16 bits: a 32-bit total of 0x12345 gives 0x2345.
  return static_cast<std::uint16_t>(sum);
}

}  // namespace

std::vector<std::uint8_t> AudioProgramImage::Make(std::uint16_t version, std::size_t code_bytes) {
  if (code_bytes > kMaxCodeBytes) code_bytes = kMaxCodeBytes;
  std::vector<std::uint8_t> image(std::begin(kMagic), std::end(kMagic));
  image.push_back(static_cast<std::uint8_t>(version >> 8));
  image.push_back(static_cast<std::uint8_t>(version));
  image.push_back(static_cast<std::uint8_t>(code_bytes));
  image.push_back(static_cast<std::uint8_t>(code_bytes >> 8));
  // A linear congruential pattern seeded by the version: every byte value turns up.
  std::uint32_t state = 0x6B8B4567u ^ version;
  for (std::size_t i = 0; i < code_bytes; ++i) {
    state = state * 1103515245u + 12345u;
    image.push_back(static_cast<std::uint8_t>(state >> 16));
  }
  // The checksum covers the header as well as the code.
  const std::uint16_t sum = SumOf(image);
  image.push_back(static_cast<std::uint8_t>(sum));
  image.push_back(static_cast<std::uint8_t>(sum >> 8));
  return image;
}

std::optional<std::uint16_t> AudioProgramImage::VersionOf(std::span<const std::uint8_t> image) {
  // Ten bytes is the smallest image: a header, no code and a checksum.
  if (image.size() < kHeaderBytes + kChecksumBytes) return std::nullopt;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), image.begin())) return std::nullopt;
  const std::size_t code_bytes = image[6] | static_cast<std::size_t>(image[7]) << 8;
  // The length must match exactly, so a cut-short or padded download fails; the built image is 8 +
  // 1501 + 2 = 1511 bytes.
  if (image.size() != kHeaderBytes + code_bytes + kChecksumBytes) return std::nullopt;
  const std::size_t body = image.size() - kChecksumBytes;
  const auto sum = static_cast<std::uint16_t>(image[body] | image[body + 1] << 8);
  // The sum runs over every byte before the two checksum bytes, header included, as Make computed
  // it.
  if (SumOf(image.first(body)) != sum) return std::nullopt;
  return static_cast<std::uint16_t>(image[4] << 8 | image[5]);
}

}  // namespace tvb::sim
