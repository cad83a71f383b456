// libFuzzer entry for the microcode image as the DRX libraries check it before an upload:
// magic, block count, block sizes within the blob and the limit, CRCs and the version record.
// Every block an accepted image hands out must lie within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "drx/microcode_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> blob(data, size);
  const auto image = tvb::drx::MicrocodeImage::Parse(blob);
  if (!image) return 0;
  image->ForEachDataBlock([&](const tvb::drx::MicrocodeImage::Block& block) {
    if (block.data.data() < data || block.data.data() + block.data.size() > data + size) {
      std::abort();
    }
    if (block.words() > 0) static_cast<void>(block.word(block.words() - 1));
  });
  return 0;
}
