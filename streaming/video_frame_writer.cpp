// Weaves the active lines of both fields of a BT.656 picture into one frame buffer of the
// video capture pin, or takes the first field alone in single-field formats.
#include "streaming/video_frame_writer.h"

#include <utility>

namespace tvb {

namespace {

// A 625-line format's field; with a 525-line signal on the input only 240 lines arrive.
constexpr std::uint32_t kLinesPerField625 = 288;
constexpr std::uint32_t kLinesPerField525 = 240;

}  // namespace

VideoFrameWriter::VideoFrameWriter(std::uint32_t line_length, std::uint32_t lines_per_field,
                                   std::function<bool()> detected_525_line_input)
    : LineWriter(line_length, lines_per_field),
      detected_525_line_input_(std::move(detected_525_line_input)) {}

void VideoFrameWriter::BeginField() {
  if (field_id_ == 0) first_field_complete_ = line_index_ >= lines_per_field_;
  // A new frame always starts with a first field of its own.
  if (AcquireFrameForField()) first_field_complete_ = false;
  line_index_ = 0;
  bytes_expected_ = line_length_;
}

bool VideoFrameWriter::LineOffset(std::uint64_t& offset) const {
  if (single_field_) {
    if (field_id_ == 1) return false;
    offset = std::uint64_t{line_stride_} * line_index_;
    return true;
  }
  // Field 0 fills the even, field 1 the odd lines of the frame.
  const std::uint64_t field_offset = field_id_ == 1 ? line_stride_ : 0;
  offset = field_offset + 2 * std::uint64_t{line_stride_} * line_index_;
  return true;
}

bool VideoFrameWriter::IsComplete() const {
  if (current_frame_ == nullptr) return false;
  if (single_field_) return field_id_ == 0 && line_index_ >= lines_per_field_;
  if (field_id_ != 1) return false;
  if (lines_per_field_ == kLinesPerField625 && detected_525_line_input_ &&
      detected_525_line_input_()) {
    return line_index_ >= kLinesPerField525;
  }
  return line_index_ >= lines_per_field_ && first_field_complete_;
}

void VideoFrameWriter::RefreshGeometry() {
  single_field_ = pin_->IsSingleField();
  const std::uint32_t height = pin_->GetHeight();
  ApplyGeometry(single_field_ ? height : height / 2);
}

}  // namespace tvb
