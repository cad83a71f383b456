// Build tool: writes the virtual board's synthetic audio-processor program to the given file.
#include <cstdio>
#include <vector>

#include "sim/audio_program_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> image = tvb::sim::AudioProgramImage::Make(
      tvb::sim::AudioProgramImage::kBuiltVersion, tvb::sim::AudioProgramImage::kBuiltCodeBytes);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
