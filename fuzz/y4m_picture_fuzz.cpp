// libFuzzer entry for Y4M files shown on the virtual board's inputs: the first byte chooses the
// picture size the decoder renders at; the rest is the file, written where the picture source
// opens it, then opened and two frames rendered (the second loops back in a one-frame file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/y4m_picture_source.h"

namespace {

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};
// The decoder's full picture and small ones: a full picture costs most of an input's time.
constexpr Size kSizes[] = {{720, 480}, {64, 4}, {8, 6}, {2, 1}};

// A file of this process, removed when it ends.
const std::string& ScratchPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("tvb_y4m_fuzz_" + std::to_string(::getpid())))
          .string();
  // Registered after the path was made, so it runs before the path is destroyed.
  [[maybe_unused]] static const int removal = std::atexit([] { std::remove(path.c_str()); });
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& path = ScratchPath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::string error;
  const std::unique_ptr<tvb::sim::Y4mPictureSource> source =
      tvb::sim::Y4mPictureSource::Open(path, &error);
  if (!source) return 0;
  const Size picture = kSizes[data[0] % std::size(kSizes)];
  std::vector<std::uint8_t> uyvy(std::size_t{picture.width} * 2 * picture.height);
  for (std::uint64_t frame = 0; frame < 2; ++frame) {
    source->Render(frame, picture.width, picture.height, uyvy);
  }
  return 0;
}
