// What the capture tests read from the files the tool writes: the pictures of a Y4M file, WAV
// header fields, tone frequencies (by zero crossings and by sox), and a looped Y4M input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {

inline constexpr std::size_t kFrameBytes422 = 720 * 480 * 2;

// The pictures of a Y4M file (the bytes after each FRAME line).
struct Y4m {
  std::string header;
  std::vector<std::string> frames;
};

inline Y4m ParseY4m(const std::string& bytes, std::size_t frame_bytes) {
  Y4m y4m;
  std::size_t at = bytes.find('\n');
  if (at == std::string::npos) return y4m;
  y4m.header = bytes.substr(0, at);
  ++at;
  while (bytes.compare(at, 6, "FRAME\n") == 0 && at + 6 + frame_bytes <= bytes.size()) {
    y4m.frames.push_back(bytes.substr(at + 6, frame_bytes));
    at += 6 + frame_bytes;
  }
  return y4m;
}

inline std::uint32_t Le32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The captured pictures are a contiguous run of the looped input's.
inline void ExpectLoopedRun(const std::vector<std::string>& captured,
                            const std::vector<std::string>& input) {
  ASSERT_FALSE(captured.empty());
  std::size_t first = input.size();
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (captured[0] == input[i]) first = i;
  }
  ASSERT_LT(first, input.size()) << "the first picture is none of the input's";
  for (std::size_t n = 0; n < captured.size(); ++n) {
    EXPECT_TRUE(captured[n] == input[(first + n) % input.size()]) << "frame " << n;
  }
}

// A Y4M 4:2:2 input of four distinct pictures, played in a loop by the board.
inline std::string SignalFile(std::vector<std::string>* frames) {
  std::string bytes = "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 C422\n";
  for (int frame = 0; frame < 4; ++frame) {
    std::string planes(kFrameBytes422, '\0');
    for (std::size_t i = 0; i < planes.size(); ++i) {
      planes[i] = static_cast<char>(
          16 + (i * 7 + i / 720 * 3 + static_cast<std::size_t>(frame) * 50) % 200);
    }
    frames->push_back(planes);
    bytes += "FRAME\n" + planes;
  }
  return bytes;
}

// Zero crossings of one channel of 16-bit stereo PCM, as a frequency.
inline double Frequency(const std::string& pcm, std::size_t channel, std::uint32_t rate) {
  std::size_t crossings = 0;
  const std::size_t frames = pcm.size() / 4;
  int previous = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t at = i * 4 + channel * 2;
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[at]) |
                                                  static_cast<unsigned char>(pcm[at + 1]) << 8);
    const int sign = sample > 0 ? 1 : (sample < 0 ? -1 : 0);
    if (sign != 0 && previous != 0 && sign != previous) ++crossings;
    if (sign != 0) previous = sign;
  }
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(frames) / rate);
}

// sox's estimate of one channel's frequency ("Rough frequency" of its stat effect).
inline double SoxFrequency(const std::string& wav, int channel, const std::string& report) {
  const std::string command =
      "sox " + wav + " -n remix " + std::to_string(channel) + " stat > " + report + " 2>&1";
  if (std::system(command.c_str()) != 0) return 0;
  const std::string text = ReadFile(report);
  const std::size_t at = text.find("Rough   frequency:");
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 18);
}

}  // namespace tvb::cli::testing
