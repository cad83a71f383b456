// The synthetic firmware of the virtual board's MPEG encoder ("qz812enc.rom"), our own format
// inside the raw image the host loads: 64,000 32-bit little-endian words for encoder memory
// from word address 0 on.
//   word 0        magic "QZ8E" (bytes in that order)
//   word 1        firmware version, reported by the firmware-version command
//   word 2        word address of the mailbox signature: a multiple of 64 below 640, not 0
//   word 3        the image's word count, 64,000
//   at the signature address: 0x12345678, 0x34567812, 0x56781234, 0x78123456, then the
//                 20-word mailbox (zero)
//   other words   a deterministic pattern (the virtual encoder runs no code)
//   last word     the 32-bit sum of all words before it
// The virtual encoder runs the firmware only when all of it arrived intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tvb::sim {

class EncoderRomImage {
 public:
  static constexpr std::uint32_t kWords = 64000;
  static constexpr std::uint32_t kBuiltVersion = 0x02050118;
  static constexpr std::uint32_t kBuiltSignatureAddress = 128;
  static constexpr const char* kFileName = "qz812enc.rom";
  static constexpr std::uint32_t kSignature[4] = {0x12345678, 0x34567812, 0x56781234, 0x78123456};

  struct Facts {
    std::uint32_t version = 0;
    std::uint32_t mailbox = 0;  // word address of the mailbox, behind the signature
  };

  // The image's words.
  static std::vector<std::uint32_t> Make(std::uint32_t version, std::uint32_t signature_address);
  // The same as the file's bytes.
  static std::vector<std::uint8_t> Bytes(const std::vector<std::uint32_t>& words);
  // The facts of an intact image read word by word from encoder memory; nothing for anything
  // else (wrong magic, count, signature place or sum).
  static std::optional<Facts> Check(const std::function<std::uint32_t(std::uint32_t)>& word_at);
};

}  // namespace tvb::sim
