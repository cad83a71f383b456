// Air files: what the antenna or cable of a virtual board carries, in the text format of the
// board files (boards/README.md describes it). A transmitter starts with its kind and
// frequency (`analog = 55.25 MHz`, `fm = 88.5 MHz`, `multiplex = 473 MHz`); the keys after it
// describe it until the next one starts.
//
//   std::string error;
//   const auto air = AirFile::Load("boards/europe.air", &error);
//   if (!air) { ... error is "boards/europe.air: line 7: ..." ... }
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sim/air.h"

namespace tvb::sim {

class AirFile {
 public:
  // Frequencies the air may carry, in Hz.
  static constexpr std::uint32_t kLowestTv = 40'000'000;
  static constexpr std::uint32_t kHighestTv = 1'000'000'000;
  static constexpr std::uint32_t kLowestFm = 76'000'000;
  static constexpr std::uint32_t kHighestFm = 108'000'000;

  // Parses air-file text; `directory` resolves relative file names, and the picture, sound
  // and stream files are checked. On a malformed text: none, and *error is
  // "line N: <what is wrong>".
  static std::optional<Air> Parse(std::string_view text, const std::filesystem::path& directory,
                                  std::string* error);
  // Reads and parses an air file. Errors begin with the file's path.
  static std::optional<Air> Load(const std::filesystem::path& path, std::string* error);

  // A frequency as the file writes it: a decimal number of Hz, or with a unit ("55.25 MHz",
  // "88500 kHz", "473000000 Hz"). None when malformed or beyond 0xFFFFFFFF Hz.
  static std::optional<std::uint32_t> ParseFrequency(std::string_view text);
};

}  // namespace tvb::sim
