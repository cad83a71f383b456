// Writes the caption byte pairs of a capture, in the format the file name asks for: Scenarist
// SCC for ".scc", SubRip for ".srt", else the raw pairs as they arrived (parity bits included).
// Each pair comes with its frame, counted from the capture's first, which times it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

namespace tvb::cli {

class CaptionWriter {
 public:
  using Pair = std::array<std::uint8_t, 2>;
  // NTSC frames per second: 30000 / 1001.
  static constexpr std::uint32_t kRateNumerator = 30000;
  static constexpr std::uint32_t kRateDenominator = 1001;

  static std::unique_ptr<CaptionWriter> For(std::string_view path, std::ostream& out);
  virtual ~CaptionWriter() = default;

  // The pair of frame `frame`; frames come in rising order. False when the stream failed.
  virtual bool Write(std::uint64_t frame, Pair pair) = 0;
  // Ends the file after the last frame written; false when the stream failed.
  virtual bool Finish() = 0;
};

}  // namespace tvb::cli
