// Weaves the active lines of both fields of a BT.656 picture into one frame buffer of the
// video capture pin, or takes the first field alone in single-field formats.
#pragma once

#include <functional>

#include "streaming/line_writer.h"

namespace tvb {

class VideoFrameWriter : public LineWriter {
 public:
  // `detected_525_line_input` reads the video decoder's verdict that the input has 525-line
  // fields; empty where no standard detection runs.
  VideoFrameWriter(std::uint32_t line_length, std::uint32_t lines_per_field,
                   std::function<bool()> detected_525_line_input);

 protected:
  void BeginField() override;
  bool LineOffset(std::uint64_t& offset) const override;
  bool IsComplete() const override;
  void RefreshGeometry() override;

 private:
  bool first_field_complete_ = false;
  bool single_field_ = false;
  std::function<bool()> detected_525_line_input_;
};

}  // namespace tvb
