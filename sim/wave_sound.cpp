// Reading and playing a WAV file.
#include "sim/wave_sound.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "sim/setting_text.h"

namespace tvb::sim {
namespace {

// Format tag for uncompressed PCM. The sizes are those of the RIFF preamble (id, size, WAVE), of a
// chunk header (id, size) and of the least format chunk that is read.
constexpr std::uint16_t kPcm = 1;
constexpr std::size_t kRiffHeader = 12;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFormatBytes = 16;

// Reads `size` bytes at `at` as a little-endian number. The loop runs from the last byte down, so
// the first byte ends least significant: bytes 44 AC 00 00 give 44,100.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

struct Chunks {
  std::optional<std::string_view> format;
  std::optional<std::string_view> data;
};

// The format and data chunks of the RIFF body; a chunk that runs past the end is cut short,
// as recorders that stop early leave it.
Chunks FindChunks(std::string_view body) {
  Chunks chunks;
  std::size_t at = 0;
  // The first chunk of each kind wins. substr clamps the content to the bytes left, and a size
  // past the end stops the walk once that chunk is taken.
  while (body.size() - at >= kChunkHeader) {
    const std::string_view id = body.substr(at, 4);
    const std::size_t size = Little(body, at + 4, 4);
    const std::string_view content = body.substr(at + kChunkHeader, size);
    if (id == "fmt " && !chunks.format) chunks.format = content;
    if (id == "data" && !chunks.data) chunks.data = content;
    if (size > body.size() - at - kChunkHeader) break;
    at += kChunkHeader + size + (size & 1);  // chunks are padded to even length
  }
  return chunks;
}

}  // namespace

std::unique_ptr<WaveSound> WaveSound::Open(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // `error` must not be null; it is written on every failure.
  if (!setting_text::IsRegularFile(path) || !in) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  // The whole file is read into memory. The views below point into it, so samples are copied out
  // before returning.
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string_view bytes = file;
  if (bytes.size() < kRiffHeader || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    *error = path + ": not a WAV file";
    return nullptr;
  }
  const Chunks chunks = FindChunks(bytes.substr(kRiffHeader));
  if (!chunks.format || chunks.format->size() < kFormatBytes || !chunks.data) {
    *error = path + ": no format or data chunk";
    return nullptr;
  }
  const std::string_view format = *chunks.format;
  // The fields sit at their PCM format offsets: tag at 0, channels at 2, rate at 4, bits per
  // sample at 14.
  const auto tag = static_cast<std::uint16_t>(Little(format, 0, 2));
  const auto channels = static_cast<std::uint16_t>(Little(format, 2, 2));
  const std::uint32_t rate = Little(format, 4, 4);
  const auto bits = static_cast<std::uint16_t>(Little(format, 14, 2));
  if (tag != kPcm || bits != 16 || (channels != 1 && channels != 2) || rate == 0) {
    *error = path + ": not 16-bit PCM of one or two channels";
    return nullptr;
  }
  std::unique_ptr<WaveSound> sound(new WaveSound());
  sound->rate_ = rate;
  const std::size_t frame_bytes = 2u * channels;
  // A trailing partial frame is dropped. A data chunk shorter than one frame gives an empty,
  // silent sound.
  const std::size_t frames = chunks.data->size() / frame_bytes;
  sound->left_.reserve(frames);
  sound->right_.reserve(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t at = i * frame_bytes;
    const auto left = static_cast<std::int16_t>(Little(*chunks.data, at, 2));
    sound->left_.push_back(left);
    // Mono copies each sample to the right channel too, so Sample never needs the channel count.
    sound->right_.push_back(
        channels == 2 ? static_cast<std::int16_t>(Little(*chunks.data, at + 2, 2)) : left);
  }
  return sound;
}

std::int16_t WaveSound::Sample(unsigned channel, std::uint64_t n) const {
  // Even channels play left and odd ones right. For a 44,100 Hz file, n = 48,000 plays frame
  // 44,100, one second in, wrapping at the file's length.
  if (left_.empty()) return 0;
  const std::vector<std::int16_t>& samples = (channel & 1u) == 0 ? left_ : right_;
  // n x rate wraps only after decades of virtual time at 192 kHz; the index stays in range.
  return samples[n * rate_ / kSampleRate % samples.size()];
}

}  // namespace tvb::sim
