// The encoder firmware file and its conversion into the GPIO bus words that write it into the
// encoder's memory. Writing the 64,000 firmware words one host-port access at a time would
// take about 900,000 control transfers, so the whole image is converted once and streamed to
// the bridge, which replays the words on its GPIO pins.
//
// The file is a raw image: 32-bit little-endian words loaded at word addresses from 0 on. Only
// its first 256,000 bytes are used. Each firmware word becomes the seven write cycles of one
// host-port memory write (data bytes 0 to 3, then the address) and six idle words that give the
// encoder the time a ready poll would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/kernel/nt_status.h"

namespace tvb {

class EncoderFirmwareImage {
 public:
  static constexpr std::string_view kPath = "\\systemroot\\system32\\drivers\\qz812enc.rom";
  static constexpr std::uint32_t kFirmwareBytes = 256000;
  static constexpr std::uint32_t kFirmwareWords = kFirmwareBytes / 4;
  static constexpr std::uint32_t kBusWordsPerWord = 20;
  static constexpr std::size_t kBusWordBytes = 4 * kBusWordsPerWord;
  static constexpr std::size_t kImageBytes = kFirmwareWords * kBusWordBytes;  // 5,120,000
  // The file is read in chunks of this size.
  static constexpr std::uint32_t kChunkBytes = 256;

  // The 20 bus words of firmware word `word` at word address `address`, little-endian.
  static void BusWordsOf(std::uint32_t word, std::uint32_t address,
                         std::span<std::uint8_t, kBusWordBytes> out);

  // Converts the file at `kernel_path` into `image` (kImageBytes long). The open's status when
  // the file cannot be opened; STATUS_END_OF_FILE when it is shorter than 256,000 bytes;
  // STATUS_INSUFFICIENT_RESOURCES without a chunk buffer. An image without the firmware's
  // mailbox signature is not encoder firmware: STATUS_INVALID_IMAGE_FORMAT, so that it is never
  // loaded into the encoder and run.
  static NTSTATUS Convert(std::string_view kernel_path, std::span<std::uint8_t> image);
};

}  // namespace tvb
