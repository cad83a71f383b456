// Converting the encoder firmware file into host-port bus words.
#include "encoder/encoder_firmware_image.h"

#include <algorithm>
#include <array>

#include "encoder/encoder_host.h"
#include "encoder/host_port_word.h"
#include "platform/kernel/firmware_file.h"
#include "usb/pool_array.h"

namespace tvb {

namespace {

// Memory space rather than register space: the firmware goes into encoder memory, so every cycle's
// space flag is false.
constexpr bool kMemorySpace = false;
// Seven write cycles of two words each make 14 bus words, and these 6 idle words bring each
// firmware word to kBusWordsPerWord, 20.
constexpr std::uint32_t kIdleWords = 6;
// The signature lies within the first words; they are kept for the check.
constexpr std::uint32_t kSignatureWords =
    EncoderHost::kSignatureBases * EncoderHost::kSignatureStep;

// Stores one 32-bit bus word as four bytes, least significant first, which is the image's byte
// order.
void PutWord(std::uint32_t value, std::uint8_t* out) {
  for (std::uint32_t k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// Reads one little-endian word from the file: the bytes 78 56 34 12 give 0x12345678.
std::uint32_t WordAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool HasSignature(std::span<const std::uint32_t> words) {
  // Compares the four signature words at words 0, 64, ... 576. With 640 kept words, the last
  // comparison ends at word 579, inside the span.
  for (std::uint32_t base = 0; base < words.size(); base += EncoderHost::kSignatureStep) {
    if (std::equal(std::begin(EncoderHost::kSignature), std::end(EncoderHost::kSignature),
                   words.begin() + base)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void EncoderFirmwareImage::BusWordsOf(std::uint32_t word, std::uint32_t address,
                                      std::span<std::uint8_t, kBusWordBytes> out) {
  // Cycles 0 to 3 carry the data bytes, least significant first. The last three carry the address
  // in the byte order StartMemoryAccess uses: the masked top bits with the write bit, then bits
  // 8-15, then bits 0-7.
  const std::array<std::uint8_t, 7> cycles = {
      static_cast<std::uint8_t>(word),
      static_cast<std::uint8_t>(word >> 8),
      static_cast<std::uint8_t>(word >> 16),
      static_cast<std::uint8_t>(word >> 24),
      static_cast<std::uint8_t>(((address >> 16) & HostPortWord::kMemoryTopMask) |
                                HostPortWord::kMemoryWriteBit),
      static_cast<std::uint8_t>(address >> 8),
      static_cast<std::uint8_t>(address),
  };
  std::uint8_t* at = out.data();
  for (std::uint32_t index = 0; index < cycles.size(); ++index) {
    PutWord(HostPortWord::Select(index, kMemorySpace, cycles[index]), at);
    PutWord(HostPortWord::Strobe(index, kMemorySpace, cycles[index]), at + 4);
    at += 8;
  }
  // The idle words follow the 14 cycle words and fill bytes 56 to 79 of the 80.
  for (std::uint32_t i = 0; i < kIdleWords; ++i, at += 4) PutWord(HostPortWord::kIdle, at);
}

NTSTATUS EncoderFirmwareImage::Convert(std::string_view kernel_path,
                                       std::span<std::uint8_t> image) {
  // This is checked before the file is opened, so a short buffer never touches the file.
  if (image.size() < kImageBytes) return STATUS_BUFFER_TOO_SMALL;
  FirmwareFile file;
  NTSTATUS status = file.Open(kernel_path);
  if (!NT_SUCCESS(status)) return status;
  PoolArray<std::uint8_t> chunk = PoolArray<std::uint8_t>::Make(kChunkBytes);
  if (!chunk) return STATUS_INSUFFICIENT_RESOURCES;
  std::array<std::uint32_t, kSignatureWords> first_words{};

  std::uint32_t address = 0;
  std::uint32_t total = 0;
  while (NT_SUCCESS(status)) {
    // Zeroing first pads a short final read. With 6 bytes read, the second word takes bytes 4 and
    // 5 and then two zero bytes.
    std::fill_n(chunk.data(), kChunkBytes, std::uint8_t{0});
    std::uint32_t read = 0;
    status = file.Read(chunk.data(), kChunkBytes, &read);
    // Any status other than STATUS_SUCCESS ends the reading, and that includes end of file.
    if (status != STATUS_SUCCESS) break;
    total += read;
    // A short tail is zero-padded into a whole word; words past the limit are not used.
    for (std::uint32_t at = 0; at < read && address < kFirmwareWords; at += 4, ++address) {
      const std::uint32_t word = WordAt(chunk.data() + at);
      if (address < first_words.size()) first_words[address] = word;
      // Word n lands at byte n * 80 of the image, so the bus words keep the order of the memory
      // addresses.
      BusWordsOf(word, address, image.subspan(address * kBusWordBytes).first<kBusWordBytes>());
    }
    // At 256 bytes per chunk, the 1,000th full chunk reaches 256,000 bytes and ends the loop.
    if (total >= kFirmwareBytes) break;
  }
  file.Close();
  if (!NT_SUCCESS(status)) return status;
  // Only the first 640 words are searched, the same places DiscoverMailbox checks in encoder
  // memory.
  return HasSignature(first_words) ? STATUS_SUCCESS : STATUS_INVALID_IMAGE_FORMAT;
}

}  // namespace tvb
