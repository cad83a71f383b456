// The build tools' common end: write one generated image to the file named on the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tvb::sim {

// The exit status of a tool whose only argument is the output file: 0 when `image` was
// written, 1 when the file could not be written, 2 on a wrong command line.
inline int WriteImageFile(int argc, char** argv, const std::vector<std::uint8_t>& image) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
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

}  // namespace tvb::sim
