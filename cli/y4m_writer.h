// Writes captured pictures as a YUV4MPEG2 stream that players and transcoders read: UYVY
// pictures as 4:2:2 planar, Y8 pictures as mono.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace tvb::cli {

class Y4mWriter {
 public:
  enum class Layout { kUyvy, kY8 };

  // The frame rate as a fraction (30000/1001 for NTSC); the header is written at once.
  Y4mWriter(std::ostream& out, Layout layout, std::uint32_t width, std::uint32_t height,
            std::uint32_t rate_numerator, std::uint32_t rate_denominator);

  // One picture of `height` lines, `stride` bytes apart, top line first; false when the
  // picture is too short or the stream failed.
  bool WriteFrame(std::span<const std::uint8_t> picture, std::uint32_t stride);
  std::uint64_t frames() const { return frames_; }

 private:
  void WritePlanes(std::span<const std::uint8_t> picture, std::uint32_t stride);

  std::ostream& out_;
  Layout layout_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint64_t frames_ = 0;
};

}  // namespace tvb::cli
