// Writes 16-bit PCM audio as a WAV file. The header's sizes are known only at the end:
// Finish writes them into a file. A stream that cannot seek (a pipe) keeps the sizes of a
// stream of unknown length, which players read up to its end.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace tvb::cli {

class WavWriter {
 public:
  // The header is written at once, with the sizes of a stream of unknown length.
  WavWriter(std::ostream& out, std::uint16_t channels, std::uint32_t sample_rate);

  // Whole sample frames only: a trailing partial frame is dropped (the pins deliver whole ones).
  bool Write(std::span<const std::uint8_t> samples);
  // Writes the sizes into the header when the stream can seek; false when the stream failed.
  bool Finish();
  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  static constexpr std::uint32_t kHeaderBytes = 44;
  // RIFF sizes are 32-bit: audio past that is not written.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
  static constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

  std::ostream& out_;
  std::uint16_t block_align_;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace tvb::cli
