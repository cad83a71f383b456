// Writing WAV files for the tests.
#include "tests/sim/wave_file.h"

#include <fstream>

namespace tvb::sim::testing {
namespace {

// Appends the low `bytes` bytes of `value`, least significant first: 0x12345678 with 2 bytes
// appends 78 56.
void PutLittle(std::string& out, std::uint32_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

std::string WaveBytes(std::uint16_t channels, std::uint32_t rate,
                      const std::vector<std::int16_t>& samples, std::uint16_t format_tag,
                      std::uint16_t bits) {
  // The data size counts two bytes per sample, whatever `bits` says.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size covers "WAVE" (4), the fmt chunk header (8) and body (16), the data header (8)
  // and the samples.
  PutLittle(out, 4 + 8 + 16 + 8 + data_bytes, 4);
  out += "WAVEfmt ";
  PutLittle(out, 16, 4);
  PutLittle(out, format_tag, 2);
  PutLittle(out, channels, 2);
  PutLittle(out, rate, 4);
  // Byte rate, for example 48000 * 2 * 16 / 8 = 192000.
  PutLittle(out, rate * channels * bits / 8, 4);
  PutLittle(out, channels * bits / 8u, 2);
  PutLittle(out, bits, 2);
  out += "data";
  PutLittle(out, data_bytes, 4);
  // Casting to uint16 keeps the two's-complement pattern, so -1 is written as FF FF.
  for (const std::int16_t sample : samples) PutLittle(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

void WriteWave(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
               const std::vector<std::int16_t>& samples) {
  // Always writes format tag 1 with 16 bits.
  std::ofstream(path, std::ios::binary) << WaveBytes(channels, rate, samples);
}

}  // namespace tvb::sim::testing
