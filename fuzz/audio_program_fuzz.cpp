// libFuzzer entry for the audio processor's program image as the virtual processor checks it
// when a download ends: magic, version, code length and checksum.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/audio_program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvb::sim::AudioProgramImage::VersionOf(std::span<const std::uint8_t>(data, size));
  return 0;
}
