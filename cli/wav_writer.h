// Writes 16-bit PCM audio as a WAV file. The header's sizes are known only at the end:
// Finish writes them, so an interrupted capture still leaves a valid file.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace tvb::cli {

class WavWriter {
 public:
  // `out` must be seekable (a file); the header is written at once with empty sizes.
  WavWriter(std::ostream& out, std::uint16_t channels, std::uint32_t sample_rate);

  // Whole sample frames only: a trailing partial frame is dropped (the pins deliver whole ones).
  bool Write(std::span<const std::uint8_t> samples);
  // Writes the sizes into the header; false when the stream failed.
  bool Finish();
  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  static constexpr std::uint32_t kHeaderBytes = 44;
  // RIFF sizes are 32-bit: audio past that is not written.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

  std::ostream& out_;
  std::uint16_t block_align_;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace tvb::cli
