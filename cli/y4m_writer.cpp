// YUV4MPEG2 output.
#include "cli/y4m_writer.h"

#include <string>
#include <vector>

namespace tvb::cli {

Y4mWriter::Y4mWriter(std::ostream& out, Layout layout, std::uint32_t width, std::uint32_t height,
                     std::uint32_t rate_numerator, std::uint32_t rate_denominator)
    : out_(out), layout_(layout), width_(width), height_(height) {
  // Per YUV4MPEG2, Ip marks progressive frames and A1:1 square pixels. C422 or Cmono selects 4:2:2
  // planes or luma only, e.g. "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 C422".
  out_ << "YUV4MPEG2 W" << width_ << " H" << height_ << " F" << rate_numerator << ':'
       << rate_denominator << " Ip A1:1 " << (layout_ == Layout::kUyvy ? "C422" : "Cmono") << '\n';
}

bool Y4mWriter::WriteFrame(std::span<const std::uint8_t> picture, std::uint32_t stride) {
  // UYVY takes 2 bytes a pixel, Y8 takes one.
  const std::uint32_t line_bytes = layout_ == Layout::kUyvy ? 2 * width_ : width_;
  // UYVY pictures come in pixel pairs: the size granularity keeps widths even.
  if (height_ == 0 || (layout_ == Layout::kUyvy && width_ % 2 != 0) || stride < line_bytes ||
      picture.size() < std::size_t{stride} * (height_ - 1) + line_bytes) {
    return false;
  }
  // A refused picture writes nothing, not even its FRAME marker.
  out_ << "FRAME\n";
  WritePlanes(picture, stride);
  // The frame is counted once its bytes are handed to the stream, before the stream's state is
  // checked.
  ++frames_;
  return static_cast<bool>(out_);
}

void Y4mWriter::WritePlanes(std::span<const std::uint8_t> picture, std::uint32_t stride) {
  const auto write = [this](const std::vector<std::uint8_t>& plane) {
    out_.write(reinterpret_cast<const char*>(plane.data()),
               static_cast<std::streamsize>(plane.size()));
  };
  if (layout_ == Layout::kY8) {
    std::vector<std::uint8_t> luma;
    luma.reserve(std::size_t{width_} * height_);
    for (std::uint32_t y = 0; y < height_; ++y) {
      // Copies width_ bytes of each line, leaving out any bytes between width_ and stride.
      const auto line = picture.subspan(std::size_t{y} * stride, width_);
      luma.insert(luma.end(), line.begin(), line.end());
    }
    write(luma);
    return;
  }
  // UYVY: U0 Y0 V0 Y1 per pair of pixels.
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> blue;
  std::vector<std::uint8_t> red;
  luma.reserve(std::size_t{width_} * height_);
  blue.reserve(std::size_t{width_ / 2} * height_);
  red.reserve(std::size_t{width_ / 2} * height_);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* line = picture.data() + std::size_t{y} * stride;
    // x counts pixels, so each pair starts at byte 2*x. Each line gives width_ luma bytes and
    // width_/2 bytes to each chroma plane.
    for (std::uint32_t x = 0; x + 1 < width_; x += 2) {
      blue.push_back(line[2 * x]);
      luma.push_back(line[2 * x + 1]);
      red.push_back(line[2 * x + 2]);
      luma.push_back(line[2 * x + 3]);
    }
  }
  // The 4:2:2 planes go Y, then Cb from the U bytes, then Cr from the V bytes.
  write(luma);
  write(blue);
  write(red);
}

}  // namespace tvb::cli
