// WAV files for the tests: 16-bit PCM with the given interleaved samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvb::sim::testing {

// The bytes of a WAV file; `format_tag` and `bits` as the format chunk says them.
std::string WaveBytes(std::uint16_t channels, std::uint32_t rate,
                      const std::vector<std::int16_t>& samples, std::uint16_t format_tag = 1,
                      std::uint16_t bits = 16);
void WriteWave(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
               const std::vector<std::int16_t>& samples);

}  // namespace tvb::sim::testing
